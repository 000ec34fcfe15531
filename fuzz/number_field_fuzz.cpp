// Reads arbitrary bytes as a parameter file, field after field, until the read fails. Every
// field must be a finite single or one of the three failures of the reader, every field must
// take at least one byte (so the read ends), and the reader must be used as its contract says:
// nothing read past the end, at most one character given back, and only the one just read.
// The same bytes read through the file reader, from a file in memory, must give the same fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/run_time_error.hpp"
#include "number_text/file_number_text.hpp"
#include "support/bytes_reader.hpp"

namespace {

using kalvor::CharacterReader;
using kalvor::RunTimeError;

// Names the broken property before stopping, so that a crash report says what went wrong.
#define Check(condition) \
  ((condition) ? void(0) : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition), std::abort()))

// Holds the parser to the reader's contract, and ends the stream like a file does.
class ContractReader final : public CharacterReader {
 public:
  explicit ContractReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<unsigned char> Next() override {
    if (pending_) {
      pending_ = false;
      return last_;
    }
    // The stream ends at its physical end or at its first character 26, and stays ended.
    if (position_ >= bytes_.size() || bytes_[position_] == 26) {
      last_.reset();
      return std::nullopt;
    }
    last_ = static_cast<unsigned char>(bytes_[position_++]);
    return last_;
  }

  void PushBack(unsigned char character) override {
    Check(!pending_);                     // one character of push-back only
    Check(last_ && *last_ == character);  // the character just read, never an invented one
    pending_ = true;
  }

  std::size_t Consumed() const { return position_ - (pending_ ? 1 : 0); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::optional<unsigned char> last_;
  bool pending_ = false;
};

using Outcome = std::variant<float, std::string>;

template <typename Reader>
std::vector<Outcome> ReadFields(Reader& reader, std::size_t size) {
  std::vector<Outcome> outcomes;
  // A field takes at least one byte: a file of n bytes holds at most n fields before the end.
  for (std::size_t field = 0; field <= size; ++field) {
    const std::size_t before = reader.Consumed();
    try {
      const float value = kalvor::ParseNumberField(reader);
      Check(std::isfinite(value));
      outcomes.emplace_back(value);
    } catch (const RunTimeError& error) {
      const std::string_view message = error.Message();
      Check(message == kalvor::failure::kInputPastEndOfFile || message == kalvor::failure::kOverflow ||
            message == kalvor::failure::kTypeMismatch);
      outcomes.emplace_back(std::string(message));
      return outcomes;
    }
    Check(reader.Consumed() > before);
    Check(reader.Consumed() <= size);
  }
  Check(false);  // more fields than bytes: a read took nothing
  return outcomes;
}

bool SameOutcomes(const std::vector<Outcome>& a, const std::vector<Outcome>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].index() != b[i].index()) return false;
    if (const float* x = std::get_if<float>(&a[i])) {
      if (std::memcmp(x, &std::get<float>(b[i]), sizeof(float)) != 0) return false;
    } else if (std::get<std::string>(a[i]) != std::get<std::string>(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  ContractReader contract(bytes);
  const std::vector<Outcome> checked = ReadFields(contract, size);

  kalvor::test::BytesReader file(bytes);
  const std::vector<Outcome> read = ReadFields(file, size);
  Check(SameOutcomes(checked, read));
  return 0;
}
