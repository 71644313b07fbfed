#include "Ostvar/self_checks/benchmark_arguments.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "Ostvar/settings/command_words.hpp"
#include "common/shown_text.hpp"
#include "common/stage_names.hpp"

namespace ostvar::self_checks {

namespace {

constexpr std::string_view kRefusalDomain = "InvalidNativeBenchmarkArguments";
constexpr std::string_view kFirstStage = "MONDE01.ETA";
constexpr std::uint64_t kGestureSpacing = 8;
constexpr double kLeastSeconds = 60, kMostSeconds = 180, kMostFps = 120;

using settings::command_words::GivenOptions;

// The option's value; none when the option is not given.
std::optional<std::string> option_value(const GivenOptions& options, std::string_view option) {
  for (const auto& [given, values] : options) {
    if (given == option && !values.empty()) return values.front();
  }
  return std::nullopt;
}

std::string option_or(const GivenOptions& options, std::string_view option, std::string_view fallback) {
  return option_value(options, option).value_or(std::string(fallback));
}

bool has(const GivenOptions& options, std::string_view option) {
  return std::any_of(options.begin(), options.end(), [&](const auto& given) { return given.first == option; });
}

// An option and its value as a refusal names them, the value masked and cut.
std::string named(std::string_view option, std::string_view value) {
  return std::string(option) + " " + ov_common::shown_text::quoted(value) + ": ";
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
ov_common::Expected<double, std::string> number_between(const GivenOptions& options, std::string_view option,
                                                        std::string_view fallback, double least, double most,
                                                        std::string_view range) {
  const std::string text = option_or(options, option, fallback);
  const auto value = settings::command_words::plain_decimal(text);
  if (!value) return ov_common::fail(named(option, text) + "não é um número decimal (como 90 ou 90.5)");
  if (*value < least || *value > most) return ov_common::fail(named(option, text) + std::string(range));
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

ov_common::Expected<BenchmarkArguments, BenchmarkRefusal> BenchmarkArguments::parse(const GivenOptions& options) {
  BenchmarkArguments a;
  // The mode, the seconds and the frame rate first, each refusal naming its option.
  a.mode = option_or(options, "--benchmark-mode", "play");
  if (a.mode != "play" && a.mode != "test") return refuse(named("--benchmark-mode", a.mode) + "o modo é play ou test");
  const auto seconds = number_between(options, "--benchmark-seconds", "60", kLeastSeconds, kMostSeconds,
                                      "a medição dura de 60 a 180 segundos");
  if (!seconds) return refuse(seconds.error());
  a.seconds = *seconds;
  const auto fps = number_between(options, "--game-fps", "0", 0, kMostFps,
                                  "a taxa de quadros do jogo vai de 0 (quadros seguidos) a 120");
  if (!fps) return refuse(fps.error());
  a.game_fps = *fps;

  // A stage by the one grammar of stage names, as the CD spells it.
  const std::string mission = option_value(options, "--benchmark-mission").value_or(std::string(kFirstStage));
  a.mission = upper_case(mission);
  if (!ov_common::stage_names::parse(mission))
    return refuse("mission " + ov_common::shown_text::named(a.mission),
                  named("--benchmark-mission", mission) +
                      "indique a fase (um arquivo da pasta WORLD, como MONDE01.ETA ou MONDE09B.ETA)");
  // A difficulty as every command line writes one: digits only.
  const std::string difficulty_text = option_value(options, "--benchmark-difficulty").value_or("1");
  const auto difficulty = settings::command_words::whole_number(difficulty_text);
  if (!difficulty || *difficulty > 2)
    return refuse("difficulty", named("--benchmark-difficulty", difficulty_text) + "indique a dificuldade (0, 1 ou 2)");
  a.difficulty = static_cast<std::uint32_t>(*difficulty);
  if (a.validation() && (a.mission != kFirstStage || a.difficulty != 1))
    return refuse("test mode is the MONDE01 Normal proof",
                  "--benchmark-mode test: a prova do modo test é MONDE01.ETA na dificuldade 1 (normal)");
  a.orders = has(options, "--benchmark-orders");
  a.orders_selected = has(options, "--benchmark-orders-selected");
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
