#include "Ostvar/self_checks/command_line.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "common/file_io.hpp"

namespace ostvar::self_checks {

namespace {

// An option of a check and what its values are; the report, when one of
// them is, is the last.
struct ValueOption {
  std::string_view option;
  std::string_view values;  // as the usage writes them
  std::size_t count = 1;
  bool report = false;
};

// The options that name a check's outputs or set a check or benchmark, besides the modes' own.
constexpr std::array<ValueOption, 15> kCheckOptions{{
    {"--screenshot", "its picture file (WINDOW.png)"},
    {"--first-use-image", "the CD image (CD.BIN)"},
    {"--first-use-cue", "the cue sheet (CD.cue)"},
    {"--first-use-wrong", "a file that is no CD image"},
    {"--first-use-quit-at", "a fraction from 0 to 1 (as 0.5)"},
    {"--benchmark-mode", "play or test"},
    {"--benchmark-seconds", "the seconds to measure (60 to 180)"},
    {"--game-fps", "the game's frame rate (0 to 120)"},
    {"--benchmark-mission", "the stage (MONDExx.ETA)"},
    {"--benchmark-difficulty", "the difficulty (0, 1 or 2)"},
    {"--save-load-seconds", "the seconds to play after the load"},
    {"--autosave-test-frames", "the frames between autosaves"},
    {"--smoke-ready-delay-ms", "the milliseconds to wait before the checks"},
    {"--test-b-session", "its result file (OUT.json)", 1, true},
    {"--test-b-plan", "its plan file (PLAN.json)"},
}};

// The values after the option's first occurrence: none when it is absent;
// fewer than asked when the command line ends before them.
std::optional<std::vector<std::string>> values_after(const std::vector<std::string>& arguments, std::string_view option,
                                                     std::size_t count) {
  const auto at = std::find(arguments.begin(), arguments.end(), option);
  if (at == arguments.end()) return std::nullopt;
  const auto first = at + 1;
  const auto last = first + static_cast<std::ptrdiff_t>(
                                std::min<std::size_t>(count, static_cast<std::size_t>(arguments.end() - first)));
  return std::vector<std::string>(first, last);
}

std::optional<std::string> refused_option(const std::vector<std::string>& arguments, const ValueOption& o) {
  const auto values = values_after(arguments, o.option, o.count);
  if (!values) return std::nullopt;
  const bool missing = values->size() < o.count ||
                       std::any_of(values->begin(), values->end(), [](const std::string& v) { return v.empty(); });
  if (missing) return std::string(o.option) + " needs " + std::string(o.values);
  if (o.report) {
    if (const auto refused = report_path_refusal(values->back()))
      return std::string(o.option) + " " + values->back() + ": " + *refused;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> refused_arguments(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const Mode mode = static_cast<Mode>(i);
    const bool two = mode == Mode::save_load;  // the saved game to load, then the report
    const ValueOption o{
        facts(mode).option,
        two ? "a saved game and its report file (GAME.ovs REPORT.json)" : "its report file (REPORT.json)",
        two ? std::size_t{2} : std::size_t{1}, true};
    if (auto refused = refused_option(arguments, o)) return refused;
  }
  for (const ValueOption& o : kCheckOptions) {
    if (auto refused = refused_option(arguments, o)) return refused;
  }
  if (const auto fraction = values_after(arguments, "--first-use-quit-at", 1)) {
    const auto value = plain_decimal(fraction->front());
    if (!value || *value < 0 || *value > 1)
      return "--first-use-quit-at takes a fraction from 0 to 1 (as 0.5), not \"" + fraction->front() + "\"";
  }
  return std::nullopt;
}

std::optional<std::string> report_path_refusal(const std::string& path) {
  std::string folder;
  std::string file_name;
  if (!ov_common::file_io::split(path, folder, file_name)) return "names a folder, not a report file";
  if (capture_path(path) == path)
    return "its picture would be written over it (a report is named as REPORT.json, its picture REPORT.png)";
  return std::nullopt;
}

std::optional<double> plain_decimal(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace ostvar::self_checks
