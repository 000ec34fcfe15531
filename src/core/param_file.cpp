#include "core/param_file.hpp"

#include "console/run_time_error.hpp"

namespace kalvor {

// Placeholders until the parameter file is built.
void ParamChannel::LoadParams(SavedParams&) { throw RunTimeError(failure::kFileNotFound); }
void ParamChannel::Close() {}

}  // namespace kalvor
