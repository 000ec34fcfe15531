// The parameter-file reader over arbitrary file bytes: whatever PARAM.DAT holds, the start-up
// read either loads five finite values, leaving the file open, or raises one run-time failure,
// and it never crashes, hangs or reads past the file.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/run_time_error.hpp"
#include "core/param_file.hpp"
#include "testing/memory_file_system.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalvor::MemoryFileSystem files;
  files.WriteFile(kalvor::kParamFileName, std::string_view(reinterpret_cast<const char*>(data), size));

  kalvor::ParamChannel channel(files);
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
