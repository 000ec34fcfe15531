// The parameter file PARAM.DAT in the current directory: the five persistent values, read once
// at start-up (the channel then stays open until a save closes it) and rewritten on save.
#pragma once

#include "core/design_state.hpp"

namespace kalvor {

class ParamChannel {
 public:
  // Reads the first five numeric fields of PARAM.DAT into `saved`, in order, and leaves the
  // file open. A failure raises its RunTimeError; `saved` may then be partly filled.
  void LoadParams(SavedParams& saved);

  // Closes the file if it is open.
  void Close();
};

}  // namespace kalvor
