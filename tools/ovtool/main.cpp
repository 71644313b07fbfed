// ovtool: the engine's command-line front end. Every engine capability is
// reachable from here before the application has a window.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "command.hpp"
#include "version.hpp"

namespace ovtool {

std::map<std::string, Command, std::less<>>& registry() {
  static std::map<std::string, Command, std::less<>> commands;
  return commands;
}

namespace {

int usage(FILE* out, int status) {
  std::fputs("usage: ovtool <command> [arguments]\n\ncommands:\n", out);
  for (const auto& [name, command] : registry()) {
    std::fprintf(out, "  %.*s\n      %.*s\n", static_cast<int>(command.usage.size()), command.usage.data(),
                 static_cast<int>(command.summary.size()), command.summary.data());
  }
  return status;
}

int version(const Args&) {
  std::printf("ovtool %s\n", ov_core::kVersion);
  return 0;
}

// `help`: every command; `help COMMAND`: that one, with an example.
int help(const Args& args) {
  if (args.empty()) return usage(stdout, 0);
  if (args.size() > 1) {
    std::fputs("usage: ovtool help [COMMAND]\n", stderr);
    return 2;
  }
  const auto it = registry().find(args[0]);
  if (it == registry().end()) {
    say("help", "unknown command " + quoted_value(args[0]) + " (ovtool help lists them)");
    return 2;
  }
  const Command& c = it->second;
  std::printf(
      "usage: ovtool %.*s\n\n%.*s\n\nexample (from the repository's top folder, after `ovtool mkcd cd` wrote the "
      "synthetic CD into cd/):\n  %.*s\n",
      static_cast<int>(c.usage.size()), c.usage.data(), static_cast<int>(c.summary.size()), c.summary.data(),
      static_cast<int>(c.example.size()), c.example.data());
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(version, "version", "print the engine version", ovtool::version, "ovtool version");
OVTOOL_COMMAND(help, "help [COMMAND]", "print this text, or one command's with an example", ovtool::help,
               "ovtool help live");

int main(int argc, char** argv) {
  ovtool::Args args(argv + 1, argv + argc);
  if (args.empty()) return ovtool::usage(stderr, 2);
  const auto& commands = ovtool::registry();
  const auto it = commands.find(args[0]);
  // --help (or -h) and --version, wherever they stand, print and exit 0 and
  // nothing runs (a folder named --help is written ./--help); the first of
  // them given is the one answered. `ovtool COMMAND --help` is `ovtool help
  // COMMAND`; without a command, every command's usage.
  const auto asked = std::find_if(args.begin(), args.end(),
                                  [](std::string_view a) { return a == "--help" || a == "-h" || a == "--version"; });
  if (asked != args.end()) {
    if (*asked == "--version") return ovtool::version({});
    if (it != commands.end() && asked != args.begin()) return ovtool::help(ovtool::Args{args[0]});
    return ovtool::usage(stdout, 0);
  }
  if (it == commands.end()) {
    ovtool::say("", "unknown command " + ovtool::quoted_value(args[0]));
    return ovtool::usage(stderr, 2);
  }
  const std::string_view name = it->first;
  const std::string usage = "usage: ovtool " + std::string(it->second.usage) + "\n";
  const ovtool::Args rest(args.begin() + 1, args.end());
  // Each option is given once: a second one is refused, never taken in
  // place of the first.
  if (const auto twice = ovtool::repeated_option(rest))
    return ovtool::refuse(name, std::string(*twice) + " is given twice: give it once", usage);
  // Every failure is an error value; should anything still throw, the user
  // reads what and gets a failure status, not an abort.
  try {
    return it->second.run(rest);
  } catch (const std::exception& e) {
    ovtool::say(name, e.what());
    return 70;
  }
}
