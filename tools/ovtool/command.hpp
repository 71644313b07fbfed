// ovtool's command registry: each command lives in its own file and registers
// itself with OVTOOL_COMMAND, so commands can be added without touching main.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ovtool_support/arguments.hpp"

namespace ovtool {

struct Command {
  std::string_view usage;    // "mkcd DIR"
  std::string_view summary;  // one line
  std::function<int(const Args&)> run;
  // A command line that works from the repository's top folder once
  // `ovtool mkcd cd` wrote the synthetic CD into cd/ ("ovtool live cd ...").
  std::string_view example;
};

std::map<std::string, Command, std::less<>>& registry();

struct Registrar {
  Registrar(std::string name, Command command) { registry().emplace(std::move(name), std::move(command)); }
};

}  // namespace ovtool

// OVTOOL_COMMAND(name, usage, summary, function, example)
#define OVTOOL_COMMAND(name, usage, summary, fn, example) \
  static const ::ovtool::Registrar ovtool_registrar_##name(#name, ::ovtool::Command{usage, summary, fn, example})
