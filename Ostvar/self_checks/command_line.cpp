#include "Ostvar/self_checks/command_line.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

#include "Ostvar/self_checks/benchmark_arguments.hpp"
#include "Ostvar/self_checks/report.hpp"
#include "Ostvar/self_checks/self_check_modes.hpp"
#include "Ostvar/settings/preview_launch.hpp"
#include "common/file_io.hpp"
#include "common/shown_text.hpp"
#include "common/stage_names.hpp"

namespace ostvar::self_checks {

namespace {

namespace words = settings::command_words;

// What follows an option.
enum class Value : std::uint8_t {
  none,       // a switch
  report,     // a self-check's report (report_path_refusal); before it, a saved game to load
  written,    // a picture the program writes: nothing but a regular file at its name
  read,       // a file the program reads: a regular file that is there
  folder,     // a folder: a folder when something is there (made when missing)
  source,     // the player's CD: an image, a cue sheet or a folder (the import tells the rest)
  stage,      // a stage file name of the campaign
  fraction,   // a decimal number from 0 to 1
  whole,      // a whole number within the rule's range
  benchmark,  // a benchmark setting, read by the benchmark's own reader
  plan,       // a test plan: a readable JSON file
};

enum Programs : unsigned { kGame = 1u << 0, kPreview = 1u << 1, kBoth = kGame | kPreview };

// The modes of ostvar, each named by its option, and the application as the
// player starts it (no mode option).
enum GameModes : unsigned {
  kStart = 1u << 0,
  kImportOnly = 1u << 1,
  kShow = 1u << 2,
  kMovie = 1u << 3,
  kFirstUse = 1u << 4,
  kKeyBindings = 1u << 5,
  kPlay = 1u << 6,
  kEveryMode = (1u << 7) - 1,
};
constexpr std::array<std::pair<unsigned, std::string_view>, 6> kGameModes{{
    {kImportOnly, "--import-only"},
    {kShow, "--show"},
    {kMovie, "--movie"},
    {kFirstUse, "--first-use"},
    {kKeyBindings, "--key-bindings"},
    {kPlay, "--play"},
}};

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

struct Rule {
  std::string_view option{};
  Value value = Value::none;
  std::size_t count = 0;     // the values after the option
  std::string_view takes{};  // what the values are, as "indique" says it
  unsigned programs = kBoth;
  unsigned game_modes = kEveryMode;  // in ostvar, the modes it goes with
  // Another option it serves: one of these must be given too.
  std::array<std::string_view, 4> needs{};
  // It serves a self-check: one of the program's checks must be given too.
  bool needs_check = false;
  std::uint64_t least = 0;  // a whole number's range
  std::uint64_t most = kMost;
};

constexpr std::string_view kReportTakes = "o arquivo do relatório (REPORT.json)";
constexpr std::string_view kSourceTakes =
    "o CD (a imagem .BIN, a folha .CUE, uma imagem .ISO ou uma pasta com os arquivos do CD)";

// The options besides the self-checks' reports, one row per option and program.
constexpr Rule kRules[] = {
    {.option = "--data-dir",
     .value = Value::folder,
     .count = 1,
     .takes = "a pasta de dados (PASTA)",
     .game_modes = kStart | kImportOnly | kFirstUse | kKeyBindings | kPlay},
    {.option = "--save-directory",
     .value = Value::folder,
     .count = 1,
     .takes = "a pasta das partidas salvas (PASTA)",
     .game_modes = kStart | kPlay},
    {.option = "--screenshot",
     .value = Value::written,
     .count = 1,
     .takes = "o arquivo da imagem (WINDOW.png)",
     .programs = kGame,
     .game_modes = kStart | kShow | kFirstUse | kKeyBindings},
    {.option = "--screenshot",
     .value = Value::written,
     .count = 1,
     .takes = "o arquivo da imagem (WINDOW.png)",
     .programs = kPreview,
     .needs = {"--smoke-test", "--play-smoke", "--save-load-smoke", "--pause-smoke"}},
    // ostvar's modes and what goes with them.
    {.option = "--import-only", .value = Value::source, .count = 1, .takes = kSourceTakes, .programs = kGame},
    {.option = "--import-from",
     .value = Value::source,
     .count = 1,
     .takes = kSourceTakes,
     .programs = kGame,
     .game_modes = kStart},
    {.option = "--first-use-quit-at",
     .value = Value::fraction,
     .count = 1,
     .takes = "uma fração de 0 a 1 (como 0.5)",
     .programs = kGame,
     .game_modes = kStart,
     .needs = {"--import-from"}},
    {.option = "--first-use-image",
     .value = Value::read,
     .count = 1,
     .takes = "a imagem do CD (CD.BIN)",
     .programs = kGame,
     .game_modes = kStart,
     .needs = {"--first-use-smoke"}},
    {.option = "--first-use-cue",
     .value = Value::read,
     .count = 1,
     .takes = "o arquivo de faixas do CD (CD.cue)",
     .programs = kGame,
     .game_modes = kStart,
     .needs = {"--first-use-smoke"}},
    {.option = "--first-use-wrong",
     .value = Value::read,
     .count = 1,
     .takes = "um arquivo que não seja imagem de CD",
     .programs = kGame,
     .game_modes = kStart,
     .needs = {"--first-use-smoke"}},
    {.option = "--show",
     .value = Value::read,
     .count = 1,
     .takes = "a imagem de 800 x 600 em índices de paleta (PICTURE.png)",
     .programs = kGame},
    {.option = "--smooth", .programs = kGame, .game_modes = kShow},
    {.option = "--free-scaling", .programs = kGame, .game_modes = kShow},
    {.option = "--capture",
     .value = Value::written,
     .count = 1,
     .takes = "o arquivo da imagem lida da vista (OUT.png)",
     .programs = kGame,
     .game_modes = kShow},
    {.option = "--movie", .value = Value::read, .count = 1, .takes = "o filme (FILE.AVI)", .programs = kGame},
    {.option = "--first-use", .programs = kGame},
    {.option = "--key-bindings", .programs = kGame},
    {.option = "--play", .programs = kGame},
    {.option = "--stage",
     .value = Value::stage,
     .count = 1,
     .takes = "o nome de uma fase (um arquivo da pasta WORLD, como MONDE01.ETA ou MONDE09B.ETA)",
     .programs = kGame,
     .game_modes = kPlay},
    {.option = "--menu", .programs = kGame, .game_modes = kPlay},
    {.option = "--difficulty",
     .value = Value::whole,
     .count = 1,
     .takes = "0, 1 ou 2 (fácil, normal, difícil)",
     .programs = kGame,
     .game_modes = kPlay,
     .most = 2},
    {.option = "--speed",
     .value = Value::whole,
     .count = 1,
     .takes = "0, 1, 2 ou 3 (metade, normal, dobro, quádruplo)",
     .programs = kGame,
     .game_modes = kPlay,
     .most = 3},
    {.option = "--screenshot-after-frames",
     .value = Value::written,
     .count = 2,
     .takes = "os quadros e o arquivo da imagem (N WINDOW.png)",
     .programs = kGame,
     .game_modes = kPlay},
    // ostvar-preview's research page and what its checks take.
    {.option = "--inspection", .programs = kPreview},
    {.option = "--smoke-ready-delay-ms",
     .value = Value::whole,
     .count = 1,
     .takes = "os milissegundos de espera antes das verificações (0 a 80000)",
     .programs = kPreview,
     .needs = {"--smoke-test"},
     .most = settings::preview::kMaxReadyDelayMs},
    {.option = "--test-b-record-only", .programs = kPreview, .needs = {"--test-b-session"}},
    {.option = "--test-b-plan",
     .value = Value::plan,
     .count = 1,
     .takes = "o arquivo do plano (PLAN.json)",
     .programs = kPreview,
     .needs = {"--test-b-session"}},
    {.option = "--save-load-seconds",
     .value = Value::whole,
     .count = 1,
     .takes = "os segundos de jogo depois de carregar (0 a 86400)",
     .programs = kPreview,
     .needs = {"--save-load-smoke"},
     .most = 86400},
    {.option = "--autosave-test-frames",
     .value = Value::whole,
     .count = 1,
     .takes = "os quadros entre os salvamentos automáticos (1 ou mais)",
     .programs = kPreview,
     .needs_check = true,
     .least = 1},
    {.option = "--debug-s0", .programs = kPreview},
    {.option = "--benchmark-mode",
     .value = Value::benchmark,
     .count = 1,
     .takes = "play ou test",
     .programs = kPreview,
     .needs = {"--native-benchmark"}},
    {.option = "--benchmark-seconds",
     .value = Value::benchmark,
     .count = 1,
     .takes = "os segundos a medir (60 a 180)",
     .programs = kPreview,
     .needs = {"--native-benchmark"}},
    {.option = "--game-fps",
     .value = Value::benchmark,
     .count = 1,
     .takes = "a taxa de quadros do jogo (0 a 120)",
     .programs = kPreview,
     .needs = {"--native-benchmark"}},
    {.option = "--benchmark-mission",
     .value = Value::benchmark,
     .count = 1,
     .takes = "a fase (MONDExx.ETA)",
     .programs = kPreview,
     .needs = {"--native-benchmark"}},
    {.option = "--benchmark-difficulty",
     .value = Value::benchmark,
     .count = 1,
     .takes = "a dificuldade (0, 1 ou 2)",
     .programs = kPreview,
     .needs = {"--native-benchmark"}},
    {.option = "--benchmark-orders", .programs = kPreview, .needs = {"--native-benchmark"}},
    {.option = "--benchmark-orders-selected", .programs = kPreview, .needs = {"--native-benchmark"}},
    // The reports of the checks that are not self-check modes of their own.
    {.option = "--test-b-session",
     .value = Value::report,
     .count = 1,
     .takes = "o arquivo do resultado (OUT.json)",
     .programs = kPreview},
};

// The rows of the self-checks' reports: each mode by its option, the saved
// game to load and then the report for the save-and-load check.
struct ModeRule {
  Mode mode;
  unsigned programs;
};
constexpr std::array<ModeRule, kModeCount> kModeRules{{
    {Mode::player, kGame},
    {Mode::first_use, kGame},
    {Mode::save_manager, kGame},
    {Mode::save, kPreview},
    {Mode::autosave, kPreview},
    {Mode::save_load, kPreview},
    {Mode::campaign, kPreview},
    {Mode::defeat, kPreview},
    {Mode::menu, kPreview},
    {Mode::pause, kPreview},
    {Mode::play, kPreview},
    {Mode::play_stop, kPreview},
    {Mode::benchmark, kPreview},
    {Mode::horizon, kPreview},
    {Mode::menu_trace, kPreview},
    {Mode::page, kPreview},
}};

std::optional<Rule> mode_rule(std::string_view option) {
  for (const ModeRule& m : kModeRules) {
    if (facts(m.mode).option != option) continue;
    Rule rule{.option = facts(m.mode).option,
              .value = Value::report,
              .count = 1,
              .takes = kReportTakes,
              .programs = m.programs,
              .game_modes = kStart};
    if (m.mode == Mode::save_load) {
      rule.count = 2;  // the saved game to load, then the report
      rule.takes = "a partida salva e o arquivo do relatório (GAME.ovs REPORT.json)";
    }
    return rule;
  }
  return std::nullopt;
}

unsigned program_bit(Program program) { return program == Program::game ? kGame : kPreview; }

// The program's row of an option; none when the program takes no such option.
std::optional<Rule> rule_of(Program program, std::string_view option) {
  if (auto rule = mode_rule(option); rule && (rule->programs & program_bit(program)) != 0) return rule;
  for (const Rule& rule : kRules) {
    if (rule.option == option && (rule.programs & program_bit(program)) != 0) return rule;
  }
  return std::nullopt;
}

bool option_word(std::string_view word) {
  if (word == "--help" || word == "-h" || word == "--version") return true;
  return rule_of(Program::game, word) || rule_of(Program::preview, word);
}

std::string shown(std::string_view value) { return ov_common::shown_text::quoted(value); }

// What stands at a path, in words.
std::string standing(mode_t mode) {
  if (S_ISDIR(mode)) return "uma pasta";
  if (S_ISLNK(mode)) return "um link simbólico";
  if (S_ISFIFO(mode)) return "um pipe nomeado (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "um dispositivo";
  if (S_ISSOCK(mode)) return "um socket";
  if (S_ISREG(mode)) return "um arquivo comum";
  return "algo que não é um arquivo comum";
}

std::string named(std::string_view word) { return ov_common::shown_text::named(word); }

// The system's words for an error examining a path.
std::string system_words(int error) { return std::error_code(error, std::generic_category()).message(); }

// Why nothing but a regular file may be written at `path`: what stands
// there instead (a link is not followed); none when nothing or a regular
// file does, or when its folder is missing (the writer tells that).
std::optional<std::string> written_refusal(const std::string& path) {
  std::string folder;
  std::string file_name;
  if (!ov_common::file_io::split(path, folder, file_name)) return "indica uma pasta, não um arquivo";
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    return system_words(error);
  }
  if (S_ISREG(st.st_mode)) return std::nullopt;
  return "nesse nome está " + standing(st.st_mode) + ", não um arquivo comum";
}

// What stands at `path` (links followed): none when nothing does.
std::optional<mode_t> stat_mode(const std::string& path, int& error) {
  struct stat st {};
  error = 0;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  return st.st_mode;
}

// A file to read: a regular file that is there, or when `missing_ok`, nothing.
std::optional<std::string> read_refusal(const std::string& path, bool missing_ok) {
  int error = 0;
  const auto mode = stat_mode(path, error);
  if (!mode) {
    if (error == ENOENT) return missing_ok ? std::nullopt : std::optional<std::string>("não existe");
    return system_words(error);
  }
  if (S_ISREG(*mode)) return std::nullopt;
  return "é " + standing(*mode) + ", não um arquivo comum";
}

std::optional<std::string> folder_refusal(const std::string& path) {
  int error = 0;
  const auto mode = stat_mode(path, error);
  if (!mode && error == ENOENT) {
    // Nothing there, and a folder is made; but a link that leads nowhere
    // cannot be made into one.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return "é um link simbólico para algo que não existe, não uma pasta";
    return std::nullopt;
  }
  if (!mode) return system_words(error);
  if (S_ISDIR(*mode)) return std::nullopt;
  return "é " + standing(*mode) + ", não uma pasta";
}

std::optional<std::string> plan_refusal(const std::string& path) {
  if (auto refused = read_refusal(path, false)) return refused;
  std::string problem;
  const auto text = settings::preview::read_plan_file(path, &problem);
  if (!text) return "não pode ser lido (" + problem + ")";
  const auto plan = settings::preview::plan_script(*text);
  if (!plan.script) return "não é um plano de teste em JSON";
  return std::nullopt;
}

bool path_value(Value value) {
  return value == Value::report || value == Value::written || value == Value::read || value == Value::folder ||
         value == Value::source || value == Value::plan;
}

// Why one value of an option is not what the option takes; none when it is.
std::optional<std::string> value_refusal(const Rule& rule, std::size_t index, const std::string& value) {
  const std::string what = "indique " + std::string(rule.takes);
  // An option word is never a path: a file whose name begins with a dash is written "./-name".
  if (path_value(rule.value) && !value.empty() && value.front() == '-')
    return "parece uma opção, não um caminho (um arquivo com esse nome se escreve ./" +
           (named(value) == value ? value : std::string("NOME")) + ")";
  switch (rule.value) {
    case Value::none:
    case Value::source:
    case Value::benchmark:
      return std::nullopt;
    case Value::report:
      if (index + 1 < rule.count) return read_refusal(value, true);  // the saved game to load
      return report_path_refusal(value);
    case Value::written:
      if (index + 1 < rule.count) {  // the frame count before the picture
        if (!words::whole_number(value)) return what;
        return std::nullopt;
      }
      return written_refusal(value);
    case Value::read:
      return read_refusal(value, false);
    case Value::folder:
      return folder_refusal(value);
    case Value::stage:
      if (!ov_common::stage_names::parse(value)) return "não é " + std::string(rule.takes);
      return std::nullopt;
    case Value::fraction: {
      const auto fraction = words::plain_decimal(value);
      if (!fraction || *fraction < 0 || *fraction > 1) return what;
      return std::nullopt;
    }
    case Value::whole: {
      const auto number = words::whole_number(value);
      if (!number || *number < rule.least || *number > rule.most) return what;
      return std::nullopt;
    }
    case Value::plan:
      return plan_refusal(value);
  }
  return std::nullopt;
}

// "A, B ou C".
std::string either(const std::vector<std::string_view>& options) {
  std::string out;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += i + 1 == options.size() ? " ou " : ", ";
    out += options[i];
  }
  return out;
}

CommandLine asked(CommandLine::Ask ask) {
  CommandLine out;
  out.ask = ask;
  return out;
}

CommandLine refused(std::string why) {
  CommandLine out;
  out.ask = CommandLine::Ask::refused;
  out.refusal = std::move(why);
  return out;
}

// The self-checks the line names, in the order given: the program's check
// modes and, in ostvar-preview, the test-B session.
std::vector<std::string_view> checks_given(Program program, const CommandLine& line) {
  std::vector<std::string_view> checks;
  for (const auto& given : line.options) {
    const bool check = (program == Program::preview && given.first == "--test-b-session") ||
                       std::any_of(kModeRules.begin(), kModeRules.end(), [&](const ModeRule& m) {
                         return (m.programs & program_bit(program)) != 0 && facts(m.mode).option == given.first;
                       });
    if (check) checks.push_back(given.first);
  }
  return checks;
}

bool check_given(Program program, const CommandLine& line) { return !checks_given(program, line).empty(); }

// The refusals of options that do nothing with the others given.
std::optional<std::string> combination_refusal(Program program, const CommandLine& line) {
  // ostvar runs one mode; each option goes with the modes that read it.
  if (program == Program::game) {
    unsigned mode = kStart;
    std::string_view mode_option;
    for (const auto& [bit, option] : kGameModes) {
      if (!line.has(option)) continue;
      if (!mode_option.empty())
        return std::string(mode_option) + " e " + std::string(option) + " não andam juntos: escolha um modo";
      mode = bit;
      mode_option = option;
    }
    for (const auto& given : line.options) {
      const auto rule = rule_of(program, given.first);
      if (!rule || (rule->game_modes & mode) != 0) continue;
      if (mode != kStart) return given.first + " não vale com " + std::string(mode_option);
      std::vector<std::string_view> with;
      for (const auto& [bit, option] : kGameModes) {
        if ((rule->game_modes & bit) != 0) with.push_back(option);
      }
      return given.first + " só vale com " + either(with);
    }
  }
  for (const auto& [one, other] : std::array<std::pair<std::string_view, std::string_view>, 2>{
           {{"--stage", "--menu"}, {"--first-use-smoke", "--import-from"}}}) {
    if (line.has(one) && line.has(other)) return std::string(one) + " e " + std::string(other) + " não andam juntos";
  }
  // One self-check a run: each writes its report and ends the program.
  if (const auto checks = checks_given(program, line); checks.size() > 1)
    return std::string(checks[0]) + " e " + std::string(checks[1]) +
           " não andam juntos: uma verificação por vez (cada uma grava o seu relatório e encerra o programa)";
  for (const auto& given : line.options) {
    const auto rule = rule_of(program, given.first);
    if (!rule) continue;
    std::vector<std::string_view> needs;
    for (const std::string_view need : rule->needs) {
      if (!need.empty()) needs.push_back(need);
    }
    if (!needs.empty() && std::none_of(needs.begin(), needs.end(), [&](std::string_view n) { return line.has(n); }))
      return given.first + " só vale com " + either(needs);
    if (rule->needs_check && !check_given(program, line))
      return given.first + " só vale com uma das verificações (como --autosave-smoke)";
  }
  // The first-use check imports the three files it is given.
  if (program == Program::game && line.has("--first-use-smoke")) {
    for (const char* file : {"--first-use-image", "--first-use-cue", "--first-use-wrong"}) {
      if (!line.has(file))
        return std::string("--first-use-smoke sem ") + file +
               ": a verificação pede --first-use-image, --first-use-cue e --first-use-wrong";
    }
  }
  if (program == Program::preview) {
    // A session follows its plan; without one it would wait for ever.
    if (line.has("--test-b-session") && !line.has("--test-b-plan"))
      return "--test-b-session sem --test-b-plan: a sessão segue o plano que --test-b-plan indica (PLAN.json)";
    // The autosave check waits for three autosaves at the test interval;
    // without one none comes.
    if (line.has("--autosave-smoke") && !line.has("--autosave-test-frames"))
      return "--autosave-smoke sem --autosave-test-frames: a verificação espera três salvamentos automáticos a "
             "esse intervalo (como --autosave-test-frames 150)";
  }
  return std::nullopt;
}

}  // namespace

std::string_view program_name(Program program) { return program == Program::game ? "ostvar" : "ostvar-preview"; }

bool CommandLine::has(std::string_view option) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& given) { return given.first == option; });
}

std::optional<std::string> CommandLine::value(std::string_view option, std::size_t index) const {
  for (const auto& [given, values] : options) {
    if (given == option) return index < values.size() ? std::optional<std::string>(values[index]) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> CommandLine::whole(std::string_view option, std::size_t index) const {
  const auto text = value(option, index);
  return text ? words::whole_number(*text) : std::nullopt;
}

std::optional<double> CommandLine::decimal(std::string_view option) const {
  const auto text = value(option);
  return text ? words::plain_decimal(*text) : std::nullopt;
}

CommandLine read_command_line(Program program, const std::vector<std::string>& words) {
  const std::string name(program_name(program));
  const std::string list_hint = "; " + name + " --help lista as opções";
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--help" || words[i] == "-h") return asked(CommandLine::Ask::help);
    if (words[i] == "--version") return asked(CommandLine::Ask::version);
  }
  CommandLine line;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    const auto rule = rule_of(program, word);
    if (!rule) {
      const Program other = program == Program::game ? Program::preview : Program::game;
      if (rule_of(other, word)) {
        std::string why = word;
        why += ": opção do ";
        why += program_name(other);
        why += ", não do ";
        why += name;
        return refused(std::move(why));
      }
      if (!word.empty() && word.front() == '-') return refused(named(word) + ": opção desconhecida" + list_hint);
      return refused(shown(word) + ": argumento que nenhuma opção pede" + list_hint);
    }
    if (line.has(word)) return refused(word + " dada duas vezes: indique-a uma vez só");
    std::vector<std::string> values;
    for (std::size_t k = 0; k < rule->count; ++k) {
      const std::size_t at = i + 1 + k;
      if (at >= words.size() || words[at].empty() || option_word(words[at]))
        return refused(word + " sem valor: indique " + std::string(rule->takes));
      values.push_back(words[at]);
    }
    i += rule->count;
    line.options.emplace_back(word, std::move(values));
  }
  for (const auto& [option, values] : line.options) {
    const auto rule = rule_of(program, option);
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (const auto why = value_refusal(*rule, k, values[k]))
        return refused(option + " " + shown(values[k]) + ": " + *why);
    }
  }
  if (auto why = combination_refusal(program, line)) return refused(std::move(*why));
  // The benchmark reads its settings as a whole (the mode's test proof and
  // the gestures hold for one stage only); refused, it still gives its
  // caller the short report, at the path already checked.
  if (program == Program::preview && line.has("--native-benchmark")) {
    auto parsed = BenchmarkArguments::parse(line.options);
    if (!parsed) {
      CommandLine out = refused(parsed.error().command_line);
      out.short_report = CommandLine::ShortReport{*line.value("--native-benchmark"), parsed.error().description()};
      return out;
    }
    line.benchmark = std::move(*parsed);
  }
  return line;
}

bool self_check_given(Program program, const CommandLine& line) { return check_given(program, line); }

Program program_of(Mode mode) {
  for (const ModeRule& m : kModeRules) {
    if (m.mode == mode) return (m.programs & kGame) != 0 ? Program::game : Program::preview;
  }
  return Program::preview;
}

int refuse(Program program, const std::string& why) {
  const std::string_view name = program_name(program);
  // Values are shown masked where the refusal names them; nothing else
  // reaches the terminal as a control byte either.
  const std::string line = ov_common::shown_text::masked(why);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), line.c_str());
  return kRefusedStatus;
}

std::optional<std::string> report_path_refusal(const std::string& path) {
  std::string folder;
  std::string file_name;
  if (!ov_common::file_io::split(path, folder, file_name)) return "indica uma pasta, não um arquivo de relatório";
  if (capture_path(path) == path)
    return "sua imagem seria gravada sobre ele (um relatório se chama REPORT.json, e sua imagem REPORT.png)";
  if (auto refused = written_refusal(path)) return refused;
  return std::nullopt;
}

}  // namespace ostvar::self_checks
