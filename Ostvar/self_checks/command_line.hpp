// The command lines of `ostvar` and `ostvar-preview`, read by one reader
// before anything starts: every word is an option of the program with the
// values it takes, or the line is refused in words naming the option (the
// program says it on standard error and ends with 2, before any window).
// An option given twice, without its value (the last word, an empty word or
// another option in its place) or with a value that is not what it takes is
// refused, never bent to a default; so is a path where a folder, link, pipe
// or device stands in place of the file it names, a stage name that names
// no stage file, an option that does nothing with the others given (a mode's
// option without its mode, two modes or two self-checks at once), and a
// check or benchmark that could not run as asked. `--help` and `--version` anywhere win.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ostvar/self_checks/benchmark_arguments.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/settings/command_words.hpp"

namespace ostvar::self_checks {

using settings::command_words::plain_decimal;

enum class Program : std::uint8_t {
  game,     // ostvar
  preview,  // ostvar-preview
};
// "ostvar" or "ostvar-preview".
std::string_view program_name(Program program);

// A command line once read.
struct CommandLine {
  enum class Ask : std::uint8_t { run, help, version, refused };
  Ask ask = Ask::run;
  // With Ask::refused: why, naming the option ("--speed \"5\": indique 0, 1,
  // 2 ou 3 (metade, normal, dobro, quádruplo)"), without the program's name.
  std::string refusal;
  // The options given, once each, with their values, in the order given.
  settings::command_words::GivenOptions options;
  // With "--native-benchmark": its settings as they were read.
  std::optional<BenchmarkArguments> benchmark;
  // A refused benchmark whose report path may be written: the short report
  // it promises its caller (the refusal's description as its error), to be
  // written at `path` besides the refusal.
  struct ShortReport {
    std::string path;
    std::string error;
  };
  std::optional<ShortReport> short_report;

  bool has(std::string_view option) const;
  // The option's value number `index`; none when the option is not given.
  std::optional<std::string> value(std::string_view option, std::size_t index = 0) const;
  // The option's value as the number it was checked to be: a whole number,
  // or a decimal one; none when the option is not given.
  std::optional<std::uint64_t> whole(std::string_view option, std::size_t index = 0) const;
  std::optional<double> decimal(std::string_view option) const;
};

// Reads the whole command line (the program first).
CommandLine read_command_line(Program program, const std::vector<std::string>& words);

// Whether the line gives one of the program's self-checks (a test-B session
// too): such a run keeps the player's own files and settings untouched.
bool self_check_given(Program program, const CommandLine& line);

// The program a self-check mode is an option of.
Program program_of(Mode mode);

// The one way a refused command line ends: "PROGRAM: WHY" on the standard
// error (any control byte left in WHY shown as '?'); the program's status, 2.
inline constexpr int kRefusedStatus = 2;
int refuse(Program program, const std::string& why);

// Why `path` cannot be a self-check's report: it names no file (empty, or a
// folder's name as "dir/" or "."), something other than a regular file
// stands at it (a folder, a symbolic link, a named pipe, a device), or its
// main capture, the path with its extension made ".png", is the report
// itself. None when it can (a report whose folder is missing is the mode's
// to tell).
std::optional<std::string> report_path_refusal(const std::string& path);

}  // namespace ostvar::self_checks
