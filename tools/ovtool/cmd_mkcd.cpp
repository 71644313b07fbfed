// ovtool mkcd DIR: writes the synthetic CD (the legacy files made in code)
// into a folder, for trying the engine without the player's CD.
#include <cstdio>
#include <string>

#include "command.hpp"
#include "startup_image.hpp"
#include "testkit/synthetic_cd.hpp"
#include "util/sha256.hpp"

namespace ovtool {
namespace {

int mkcd(const Args& args) {
  if (args.size() != 1) {
    std::fputs("usage: ovtool mkcd DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir(args[0]);
  std::string error;
  if (!ov_test::write_synthetic_cd(dir, error)) {
    std::fprintf(stderr, "ovtool mkcd: %s\n", error.c_str());
    return 1;
  }
  for (const char* name : ov_test::kCdFileNames) {
    ov_core::Bytes bytes;
    if (!read_file(dir / name, bytes, error)) {
      std::fprintf(stderr, "ovtool mkcd: %s\n", error.c_str());
      return 1;
    }
    std::printf("%-12s %8zu %s\n", name, bytes.size(), ov_core::sha256::hex_of(bytes).c_str());
  }
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(mkcd, "mkcd DIR", "write the synthetic CD's legacy files into DIR", ovtool::mkcd);
