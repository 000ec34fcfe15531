// The run-time failure of the program: one exception type carrying the failure's message.
// After start-up every failure travels to the single recovery; before it, the console reports it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvor {

// The messages of the failures the program can meet, as the console reports them.
namespace failure {
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kDivisionByZero = "Division by zero";
inline constexpr std::string_view kTypeMismatch = "Type mismatch";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kInputPastEndOfFile = "Input past end of file";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kPathFileAccessError = "Path/File access error";
inline constexpr std::string_view kDiskNotReady = "Disk not ready";
inline constexpr std::string_view kDiskMediaError = "Disk-media error";
inline constexpr std::string_view kDeviceIoError = "Device I/O error";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kIntegrityCheckFailed = "Executable integrity check failed";
inline constexpr std::string_view kExecutableUnreadable = "Executable cannot be read for the integrity check";
}  // namespace failure

class RunTimeError : public std::runtime_error {
 public:
  // `location` identifies the failing step in the report of an unrecovered failure.
  explicit RunTimeError(std::string_view message, std::uint32_t location = 0)
      : std::runtime_error(std::string(message)), location_(location) {}

  std::string_view Message() const noexcept { return what(); }
  std::uint32_t Location() const noexcept { return location_; }

 private:
  std::uint32_t location_;
};

}  // namespace kalvor
