// Fails when any hidden value stands in clear in one of the given files (executables, libraries).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "expected_values.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int found = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (contents.empty()) {
      std::fprintf(stderr, "%s: missing, unreadable or empty\n", argv[i]);
      return 2;
    }
    for (std::string_view value : cva::test::kAllHiddenValues) {
      if (contents.find(value) == std::string::npos) continue;
      std::fprintf(stderr, "%s: holds \"%.*s\" in clear\n", argv[i], static_cast<int>(value.size()),
                   value.data());
      ++found;
    }
  }
  if (found == 0) std::printf("no hidden value in clear in %d file(s)\n", argc - 1);
  return found == 0 ? 0 : 1;
}
