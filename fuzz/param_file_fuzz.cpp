// The parameter-file reader over arbitrary file bytes: whatever PARAM.DAT holds, the start-up
// read either loads five finite values, leaving the file open, or raises one run-time failure,
// and it never crashes, hangs or reads past the file.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/run_time_error.hpp"
#include "core/param_file.hpp"

namespace {

std::filesystem::path scratch;

// The reader works on PARAM.DAT in the current directory: give it a directory of its own,
// removed when the run ends.
bool EnterScratchDirectory() {
  char pattern[] = "/tmp/kalvor-param-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  scratch = pattern;
  std::filesystem::current_path(scratch);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = EnterScratchDirectory();
  if (!ready) std::abort();

  if (FILE* file = std::fopen("PARAM.DAT", "wb")) {
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
  } else {
    std::abort();
  }

  kalvor::ParamChannel channel;
  kalvor::SavedParams saved = kalvor::kDefaultParams;
  try {
    channel.LoadParams(saved);
    if (!channel.IsOpen()) std::abort();  // the channel stays open after a good read
    for (const float value : saved.Values) {
      if (!std::isfinite(value)) std::abort();
    }
  } catch (const kalvor::RunTimeError&) {
    // A failure of the read: the recovery takes over with the defaults.
  }
  channel.Close();
  return 0;
}
