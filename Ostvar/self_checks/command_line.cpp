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
    {"--screenshot", "o arquivo da imagem (WINDOW.png)"},
    {"--first-use-image", "a imagem do CD (CD.BIN)"},
    {"--first-use-cue", "o arquivo de faixas do CD (CD.cue)"},
    {"--first-use-wrong", "um arquivo que não seja imagem de CD"},
    {"--first-use-quit-at", "uma fração de 0 a 1 (como 0.5)"},
    {"--benchmark-mode", "play ou test"},
    {"--benchmark-seconds", "os segundos a medir (60 a 180)"},
    {"--game-fps", "a taxa de quadros do jogo (0 a 120)"},
    {"--benchmark-mission", "a fase (MONDExx.ETA)"},
    {"--benchmark-difficulty", "a dificuldade (0, 1 ou 2)"},
    {"--save-load-seconds", "os segundos de jogo depois de carregar"},
    {"--autosave-test-frames", "os quadros entre os salvamentos automáticos"},
    {"--smoke-ready-delay-ms", "os milissegundos de espera antes das verificações"},
    {"--test-b-session", "o arquivo do resultado (OUT.json)", 1, true},
    {"--test-b-plan", "o arquivo do plano (PLAN.json)"},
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
  if (missing) return std::string(o.option) + " sem valor: indique " + std::string(o.values);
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
    const ValueOption o{facts(mode).option,
                        two ? "a partida salva e o arquivo do relatório (GAME.ovs REPORT.json)"
                            : "o arquivo do relatório (REPORT.json)",
                        two ? std::size_t{2} : std::size_t{1}, true};
    if (auto refused = refused_option(arguments, o)) return refused;
  }
  for (const ValueOption& o : kCheckOptions) {
    if (auto refused = refused_option(arguments, o)) return refused;
  }
  if (const auto fraction = values_after(arguments, "--first-use-quit-at", 1)) {
    const auto value = plain_decimal(fraction->front());
    if (!value || *value < 0 || *value > 1)
      return "--first-use-quit-at \"" + fraction->front() + "\": indique uma fração de 0 a 1 (como 0.5)";
  }
  return std::nullopt;
}

std::optional<std::string> report_path_refusal(const std::string& path) {
  std::string folder;
  std::string file_name;
  if (!ov_common::file_io::split(path, folder, file_name)) return "indica uma pasta, não um arquivo de relatório";
  if (capture_path(path) == path)
    return "sua imagem seria gravada sobre ele (um relatório se chama REPORT.json, e sua imagem REPORT.png)";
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
