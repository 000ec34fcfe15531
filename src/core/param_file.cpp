#include "core/param_file.hpp"

#include "console/file_number_text.hpp"

namespace kalvor {

std::string ParamFileText(const SavedParams& values) {
  std::string text;
  for (const float value : values.Values) {
    text += NumberToText(value);
    text += "\r\n";
  }
  return text;
}

void ParamChannel::LoadParams(SavedParams& saved) {
  Close();
  file_ = files_.OpenForReading(kParamFileName);
  FileReader reader(*file_);
  for (int item = 1; item <= kSavedCount; ++item) saved[static_cast<Item>(item)] = ParseNumberField(reader);
  reader.GiveBackReadAhead();
}

bool ParamChannel::WriteParams(const SavedParams& values) {
  Close();
  return files_.ReplaceFile(kParamFileName, ParamFileText(values));
}

}  // namespace kalvor
