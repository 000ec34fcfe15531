// kalvor2-seal FILE...: appends (or renews) the checksum trailer that kalvor2 checks on its
// own executable at start-up. Run by the build after linking and by the install after strip.
#include <cstdio>

#include "posix_platform/seal.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kalvor2-seal FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (!kalvor::SealFile(argv[i]) || !kalvor::FileHasValidSeal(argv[i])) {
      std::fprintf(stderr, "kalvor2-seal: cannot seal %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
