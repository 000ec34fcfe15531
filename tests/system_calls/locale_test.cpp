#include "system_calls/locale.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace kalvor {
namespace {

struct CodesetCase {
  const char* Codeset;
  bool Utf8;
};

constexpr CodesetCase kCodesets[] = {
    {"UTF-8", true}, {"utf8", true}, {"ANSI_X3.4-1968", false}, {"ISO-8859-1", false}, {"", false},
};

TEST(LocaleTest, OnlyAUtf8CodesetCounts) {
  for (const CodesetCase& c : kCodesets) EXPECT_EQ(sys::CodesetIsUtf8(c.Codeset), c.Utf8) << c.Codeset;
}

// The locale variables as the test found them, put back at its end.
class LocaleEnvironment : public testing::Test {
 protected:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};

  LocaleEnvironment() {
    for (std::size_t k = 0; k < std::size(kNames); ++k) {
      if (const char* value = std::getenv(kNames[k])) saved_[k] = value;
    }
  }
  ~LocaleEnvironment() override {
    for (std::size_t k = 0; k < std::size(kNames); ++k) {
      if (saved_[k]) {
        setenv(kNames[k], saved_[k]->c_str(), 1);
      } else {
        unsetenv(kNames[k]);
      }
    }
  }

  static void OnlyLang(const char* lang) {
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", lang, 1);
  }

 private:
  std::optional<std::string> saved_[std::size(kNames)];
};

struct EnvironmentCase {
  const char* Lang;
  bool Utf8;
  const char* Reason;
};

constexpr EnvironmentCase kEnvironments[] = {
    {"C.UTF-8", true, "an installed UTF-8 locale"},
    {"C", false, "the C locale has no UTF-8"},
    {"xx_XX.UTF-8", false, "a UTF-8 locale asked for but not installed leaves the C library in C"},
};

TEST_F(LocaleEnvironment, ATerminalTakesUtf8OnlyWhereTheLocaleIsInstalledAndUtf8) {
  for (const EnvironmentCase& c : kEnvironments) {
    OnlyLang(c.Lang);
    EXPECT_EQ(sys::LocaleIsUtf8(), c.Utf8) << c.Reason;
  }
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the caller's locale is left as it was";
}

}  // namespace
}  // namespace kalvor
