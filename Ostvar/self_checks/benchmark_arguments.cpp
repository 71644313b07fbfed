#include "Ostvar/self_checks/benchmark_arguments.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "Ostvar/settings/command_words.hpp"

namespace ostvar::self_checks {

namespace {

constexpr std::string_view kRefusalDomain = "InvalidNativeBenchmarkArguments";
constexpr std::string_view kFirstStage = "MONDE01.ETA";
constexpr std::uint64_t kGestureSpacing = 8;
constexpr double kLeastSeconds = 60, kMostSeconds = 180, kMostFps = 120;

// The argument after the option's first occurrence: empty when the option
// is the last argument, none when it is absent.
std::optional<std::string> option_value(const std::vector<std::string>& arguments, std::string_view option) {
  const auto at = std::find(arguments.begin(), arguments.end(), option);
  if (at == arguments.end()) return std::nullopt;
  return at + 1 == arguments.end() ? std::string() : *(at + 1);
}

// The argument after the option, else the default; empty when the option is last.
std::string option_or(const std::vector<std::string>& arguments, std::string_view option, std::string_view fallback) {
  return option_value(arguments, option).value_or(std::string(fallback));
}

bool has(const std::vector<std::string>& arguments, std::string_view option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An unsigned 32-bit whole number: an optional plus sign, or a minus sign
// before zeros only (which read as 0), then digits.
std::optional<std::uint32_t> unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
    if (!all_digits(text) || text.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    return 0;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A refusal whose reason names its option already, or the report's reason
// with the command line's words for it.
ov_common::Expected<BenchmarkArguments, BenchmarkRefusal> refuse(std::string reason, std::string command_line = {}) {
  if (command_line.empty()) command_line = reason;
  return ov_common::fail(BenchmarkRefusal{std::move(reason), std::move(command_line)});
}

// The decimal number `option` gives (else `fallback`) from `least` to `most`;
// else why not, naming the option and its value.
ov_common::Expected<double, std::string> number_between(const std::vector<std::string>& arguments,
                                                        std::string_view option, std::string_view fallback,
                                                        double least, double most, std::string_view range) {
  const std::string text = option_or(arguments, option, fallback);
  const std::string named = std::string(option) + " \"" + text + "\": ";
  const auto value = settings::command_words::plain_decimal(text);
  if (!value) return ov_common::fail(named + "não é um número decimal (como 90 ou 90.5)");
  if (*value < least || *value > most) return ov_common::fail(named + std::string(range));
  return *value;
}

Gesture click(Gesture::Kind kind, int x, int y) {
  Gesture g;
  g.kind = kind;
  g.x = x;
  g.y = y;
  return g;
}

// The order gestures, by index: two left clicks, then the frame-gated
// script's right click and pointer move, or the timed script's pointer move.
constexpr std::array<std::array<int, 2>, 3> kGesturePoints = {{{560, 528}, {624, 432}, {400, 272}}};

}  // namespace

std::string BenchmarkRefusal::description() const { return std::string(kRefusalDomain) + ": " + reason; }

bool benchmark_mission(std::string_view name) {
  // "MONDE" + 01..25 + an optional letter A to D + ".ETA".
  if (name.size() != 11 && name.size() != 12) return false;
  if (name.substr(0, 5) != "MONDE" || name.substr(name.size() - 4) != ".ETA") return false;
  const char tens = name[5], ones = name[6];
  if (tens < '0' || tens > '2' || ones < '0' || ones > '9') return false;
  const int stage = (tens - '0') * 10 + (ones - '0');
  if (stage < 1 || stage > 25) return false;
  return name.size() == 11 || (name[7] >= 'A' && name[7] <= 'D');
}

ov_common::Expected<BenchmarkArguments, BenchmarkRefusal> BenchmarkArguments::parse(
    const std::vector<std::string>& arguments) {
  BenchmarkArguments a;
  // An option without its value is no request for the default.
  for (const char* option :
       {"--benchmark-mode", "--benchmark-seconds", "--game-fps", "--benchmark-mission", "--benchmark-difficulty"}) {
    if (const auto value = option_value(arguments, option); value && value->empty())
      return refuse(std::string(option) + " sem valor");
  }
  // The mode, the seconds and the frame rate first, each refusal naming its option.
  a.mode = option_or(arguments, "--benchmark-mode", "play");
  if (a.mode != "play" && a.mode != "test") return refuse("--benchmark-mode \"" + a.mode + "\": o modo é play ou test");
  const auto seconds = number_between(arguments, "--benchmark-seconds", "60", kLeastSeconds, kMostSeconds,
                                      "a medição dura de 60 a 180 segundos");
  if (!seconds) return refuse(seconds.error());
  a.seconds = *seconds;
  const auto fps = number_between(arguments, "--game-fps", "0", 0, kMostFps,
                                  "a taxa de quadros do jogo vai de 0 (quadros seguidos) a 120");
  if (!fps) return refuse(fps.error());
  a.game_fps = *fps;

  const std::string mission = option_value(arguments, "--benchmark-mission").value_or(std::string(kFirstStage));
  a.mission = upper_case(mission);
  if (!benchmark_mission(a.mission))
    return refuse("mission " + a.mission, "--benchmark-mission \"" + mission +
                                              "\": indique a fase (MONDE01.ETA a MONDE25.ETA, com ou sem uma "
                                              "letra de A a D antes de .ETA)");
  const std::string difficulty_text = option_value(arguments, "--benchmark-difficulty").value_or("1");
  const auto difficulty = unsigned_decimal(difficulty_text);
  if (!difficulty || *difficulty > 2)
    return refuse("difficulty",
                  "--benchmark-difficulty \"" + difficulty_text + "\": indique a dificuldade (0, 1 ou 2)");
  a.difficulty = *difficulty;
  if (a.validation() && (a.mission != kFirstStage || a.difficulty != 1))
    return refuse("test mode is the MONDE01 Normal proof",
                  "--benchmark-mode test: a prova do modo test é MONDE01.ETA na dificuldade 1 (normal)");
  a.orders = has(arguments, "--benchmark-orders");
  a.orders_selected = has(arguments, "--benchmark-orders-selected");
  if (a.orders && a.mission != kFirstStage)
    return refuse("order gestures are MONDE01 coordinates",
                  "--benchmark-orders: os gestos são coordenadas de MONDE01.ETA, não de " + a.mission);
  return a;
}

std::string_view BenchmarkArguments::workload() const {
  return orders_selected ? "historical-selected-actor" : "prefix-anchored-deselect";
}

std::optional<int> BenchmarkArguments::speed_item() const {
  constexpr std::array<double, 4> kRates = {15, 30, 60, 120};
  const auto at = std::find(kRates.begin(), kRates.end(), game_fps);
  if (at == kRates.end()) return std::nullopt;
  return static_cast<int>(at - kRates.begin());
}

std::optional<ScriptedGesture> FrameGatedScript::at_frame(std::uint64_t next_frame) {
  if (done() || next_frame < last_frame_ + kGestureSpacing) return std::nullopt;
  ScriptedGesture s;
  s.index = next_;
  const auto& point = kGesturePoints[static_cast<std::size_t>(std::min(next_, 2))];
  const Gesture::Kind kind = next_ < 2    ? Gesture::Kind::left_click
                             : next_ == 2 ? Gesture::Kind::right_click
                                          : Gesture::Kind::pointer_move;
  s.gesture = click(kind, point[0], point[1]);
  ++next_;
  last_frame_ = next_frame;
  return s;
}

std::vector<TimedGesture> timed_script() {
  return {{8000, {0, click(Gesture::Kind::left_click, 560, 528)}},
          {8200, {1, click(Gesture::Kind::left_click, 624, 432)}},
          {8500, {2, click(Gesture::Kind::pointer_move, 400, 272)}}};
}

void TimerGaps::tick(double now_seconds) {
  max_gap_ = std::max(max_gap_, now_seconds - last_);
  last_ = now_seconds;
  ++pulses_;
}

double TimerGaps::max_delay_ms() const { return std::max(max_gap_ - 0.05, 0.0) * 1000.0; }

}  // namespace ostvar::self_checks
