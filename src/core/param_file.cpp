#include "core/param_file.hpp"

#include "number_text/file_number_text.hpp"

namespace kalvor {

std::string ParamFileText(const SavedParams& values) {
  std::string text;
  for (const float value : values.Values) {
    text += NumberToText(value);
    text += "\r\n";
  }
  return text;
}

namespace {

// Reads the first five fields of `file` into `saved` and leaves the file just after the fifth.
void ReadFields(InputFile& file, SavedParams& saved) {
  FileReader reader(file, kParamFileReadLimit);
  for (const Item item : kSavedItems) saved[item] = ParseNumberField(reader);
  reader.GiveBackReadAhead();
}

}  // namespace

void ReadParamFile(FileSystem& files, std::string_view name, SavedParams& saved) {
  ReadFields(*files.OpenForReading(name), saved);
}

void ParamChannel::LoadParams(SavedParams& saved) {
  Close();
  file_ = files_.OpenForReading(kParamFileName);
  ReadFields(*file_, saved);
}

bool ParamChannel::WriteParams(const SavedParams& values) {
  Close();
  return files_.ReplaceFile(kParamFileName, ParamFileText(values));
}

}  // namespace kalvor
