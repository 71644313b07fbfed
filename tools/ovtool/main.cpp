// ovtool: the engine's command-line front end. Every engine capability is
// reachable from here before the application has a window.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "version.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ovtool <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  version            print the engine version\n"
    "  help               print this text\n";

int usage(FILE* out, int status) {
  std::fputs(kUsage, out);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage(stderr, 2);
  const std::string_view command = args[0];
  if (command == "version" || command == "--version") {
    std::printf("ovtool %s\n", ov_core::kVersion);
    return 0;
  }
  if (command == "help" || command == "--help" || command == "-h") return usage(stdout, 0);
  std::fprintf(stderr, "ovtool: unknown command '%.*s'\n", static_cast<int>(command.size()), command.data());
  return usage(stderr, 2);
}
