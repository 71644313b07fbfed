/*
 * Turns the options of a preview run into a description of the launch, builds the scripts its page
 * starts with, and decides which addresses the page may load. read_launch fills a PreviewLaunch
 * with the outputs, the page, the first game and the test modes. page_scripts works from that
 * value and from the plan text its caller supplies, which read_plan_file can fetch; a bad plan is
 * reported as a problem beside the scripts that could be made. request_allowed stands apart and
 * judges one address at a time against a root folder.
 */
#include "Ostvar/settings/preview_launch.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "Ostvar/settings/command_words.hpp"
#include "common/file_io.hpp"
#include "common/json_reader.hpp"

namespace ostvar::settings::preview {

namespace {

// A test plan is a few pages of JSON.
constexpr std::uint64_t kPlanLimit = 1 << 20;

// One row of the mode table: the option asking for the mode, the routine to name, and the exact
// number of values the option must have. The delay and the at_once flag are handed on unchanged in
// launch.modes.
struct ModeEntry {
  const char* option;
  const char* routine;
  std::size_t values;
  std::uint32_t delay_ms;
  bool at_once;
};

// The modes in the order the start-up looks for them.
constexpr std::array<ModeEntry, 12> kModes{{
    {"--save-smoke", "startSaveSmoke", 1, 4000, false},
    {"--autosave-smoke", "startAutosaveSmoke", 1, 4000, false},
    {"--save-load-smoke", "startSaveLoadSmoke", 2, 4000, false},
    {"--campaign-smoke", "startCampaignSmoke", 1, 4000, false},
    {"--defeat-smoke", "startDefeatSmoke", 1, 4000, false},
    {"--menu-smoke", "startMenuSmoke", 1, 3000, false},
    {"--ux-menu-trace", "startUXMenuTrace", 1, 4000, false},
    {"--pause-smoke", "startPauseSmoke", 1, 4000, false},
    {"--play-stop-smoke", "startPlayStopSmoke", 1, 0, true},
    {"--play-smoke", "finishPlaySmoke", 1, 5000, false},
    {"--native-horizon", "startNativeHorizon", 1, 1000, false},
    {"--native-benchmark", "startNativeBenchmark", 1, 1000, false},
}};

// The options after which no game starts at launch.
constexpr std::array<const char*, 5> kNoDirectPlay{"--smoke-test", "--test-b-session", "--inspection",
                                                   "--native-benchmark", "--native-horizon"};
// The modes that run against a game at the first stage.
constexpr std::array<const char*, 7> kFirstStageModes{"--save-smoke",     "--autosave-smoke", "--save-load-smoke",
                                                      "--campaign-smoke", "--defeat-smoke",   "--pause-smoke",
                                                      "--ux-menu-trace"};

// Gives -1 for a character that is no hexadecimal digit, which percent_decode treats as a failure
// of the whole text.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `path` lies inside `root` (both canonical): every component of the root begins it.
bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& root) {
  // Whole components are compared, not characters, so /data/gameplay is not inside /data/game. The
  // root counts as inside itself.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a root written with a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> option_value(const command_words::GivenOptions& options, std::string_view option,
                                        std::size_t index) {
  for (const auto& [given, values] : options) {
    // An option given with too few values looks the same here as one not given; has_option tells
    // the two apart.
    if (given == option) return index < values.size() ? std::optional<std::string>(values[index]) : std::nullopt;
  }
  return std::nullopt;
}

bool has_option(const command_words::GivenOptions& options, std::string_view option) {
  return std::any_of(options.begin(), options.end(), [&](const auto& given) { return given.first == option; });
}

std::optional<std::uint32_t> parse_ready_delay(std::string_view text) {
  const auto value = command_words::whole_number(text);
  // The limit is tested on the 64-bit value, because the cast below would wrap: 4294967297 would
  // turn into 1.
  if (!value || *value > kMaxReadyDelayMs) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

PreviewLaunch read_launch(const command_words::GivenOptions& arguments) {
  PreviewLaunch launch;
  launch.smoke_output = option_value(arguments, "--smoke-test");
  launch.screenshot_output = option_value(arguments, "--screenshot");
  launch.inspection = has_option(arguments, "--inspection");
  launch.smoke_mode = launch.inspection ? "inspection" : "exercise";
  if (launch.smoke_output) {
    if (const auto delay = option_value(arguments, "--smoke-ready-delay-ms")) {
      // A delay that is no number or is above the limit counts as 0.
      launch.ready_delay_ms = parse_ready_delay(*delay).value_or(0);
    }
  }
  launch.test_b_output = option_value(arguments, "--test-b-session");
  // The record-only flag and the plan count only together with --test-b-session; given alone they
  // are ignored.
  launch.test_b_record_only = launch.test_b_output && has_option(arguments, "--test-b-record-only");
  if (launch.test_b_output) launch.test_b_plan = option_value(arguments, "--test-b-plan");

  // One of these options is enough to prevent a direct start, even beside a smoke mode:
  // --inspection with --save-smoke leaves the start fields at their defaults, though the loop
  // below still lists the mode.
  launch.direct_play = std::none_of(kNoDirectPlay.begin(), kNoDirectPlay.end(),
                                    [&](const char* option) { return has_option(arguments, option); });
  // The choice covers both flags, since || binds tighter than the conditional: --smoke-test alone
  // loads ui/index.html, --smoke-test with --inspection loads ui/playback.html.
  launch.page = launch.inspection || launch.direct_play ? "ui/playback.html" : "ui/index.html";
  if (launch.direct_play) {
    // The order settles which start wins when several modes are given. Only the option's presence
    // counts here, so a mode with the wrong number of values still picks the start, although the
    // loop below leaves it out.
    if (has_option(arguments, "--play-stop-smoke")) {
      launch.start = StartKind::mission;
      launch.start_mission = "MONDE12.ETA";
    } else if (std::any_of(kFirstStageModes.begin(), kFirstStageModes.end(),
                           [&](const char* option) { return has_option(arguments, option); })) {
      launch.start = StartKind::mission;
      launch.start_mission = "MONDE01.ETA";
    } else if (has_option(arguments, "--play-smoke")) {
      launch.start = StartKind::chooser;
    } else {
      // A run without a smoke mode starts here, and so does --menu-smoke, which needs the main
      // menu and is in none of the lists above.
      launch.start = StartKind::mission;
      launch.start_mission = kMainMenuMission;
    }
  }

  // Walking the table, not the arguments, puts the modes in the table's order whatever the command
  // line's order; several can be listed at once.
  for (const auto& entry : kModes) {
    const auto given = std::find_if(arguments.begin(), arguments.end(),
                                    [&](const auto& option) { return option.first == entry.option; });
    // The count must match exactly: --save-load-smoke with one value is skipped. As every row asks
    // for at least one value, front() below has one to read.
    if (given == arguments.end() || given->second.size() != entry.values) continue;
    if (std::string_view(entry.option) == "--native-horizon") launch.horizon_output = given->second.front();
    launch.modes.push_back({entry.option, entry.routine, given->second, entry.delay_ms, entry.at_once});
  }
  return launch;
}

// With a smoke output and a delay of 250 this gives
// window.nativeSmoke={enabled:true,readyDelayMs:250}; and page_scripts adds the script to ordinary
// runs too, with enabled:false.
std::string smoke_script(const PreviewLaunch& launch) {
  return std::string("window.nativeSmoke={enabled:") + (launch.smoke_output ? "true" : "false") +
         ",readyDelayMs:" + std::to_string(launch.ready_delay_ms) + "};";
}

PlanScript plan_script(const std::string& plan_text) {
  PlanScript out;
  const auto parsed = ov_common::json_reader::parse(plan_text);
  // Asked before the general test, so that a plan nested too deeply is reported as such and not as
  // text that is no JSON.
  if (parsed.status == ov_common::json_reader::Parsed::Status::too_deep) {
    out.problem = "the test plan is " + parsed.problem;
    return out;
  }
  const nlohmann::json& plan = parsed.value;
  if (plan.is_discarded()) {
    out.problem = "the test plan is not JSON";
    return out;
  }
  // Re-serialised: the page gets a JSON value, whatever else the file held.
  // Characters that end a script in HTML or a line in JavaScript are escaped.
  std::string text = plan.dump(-1, ' ', true, nlohmann::json::error_handler_t::strict);
  // In JSON text a '<' can stand only inside a string, where its escape reads back as the same
  // character, so the replacement leaves the plan's value unchanged. The ASCII-only dump has
  // already escaped the line separators U+2028 and U+2029.
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    if (c == '<')
      safe += "\\u003c";
    else
      safe += c;
  }
  out.script = "window.nativeTestB=" + safe + ";";
  return out;
}

// The scripts come in a fixed order: the smoke object, the default play script for a direct start,
// then the plan. Without both a test output and a plan path, plan_text and read_problem are
// ignored.
PageScripts page_scripts(const PreviewLaunch& launch, const std::optional<std::string>& plan_text,
                         const std::string& read_problem) {
  PageScripts out;
  out.scripts.push_back(smoke_script(launch));
  if (launch.direct_play) out.scripts.emplace_back(kDefaultPlayScript);
  if (launch.test_b_output && launch.test_b_plan) {
    if (!plan_text) {
      // The reader's own message wins, as it can say why the reading failed; the general sentence
      // is for a caller that passes none.
      out.plan_problem =
          read_problem.empty() ? "the test plan " + *launch.test_b_plan + " cannot be read" : read_problem;
    } else {
      auto plan = plan_script(*plan_text);
      if (plan.script)
        out.scripts.push_back(std::move(*plan.script));
      else
        out.plan_problem = *launch.test_b_plan + ": " + plan.problem;
    }
  }
  return out;
}

std::optional<std::string> read_plan_file(const std::string& path, std::string* problem) {
  // The same limit goes to the reading and to the error text, so the message can name the bound
  // that was applied. On success the caller's problem text is left untouched.
  const auto read = ov_common::file_io::read_regular(path, kPlanLimit);
  if (!read.ok()) {
    if (problem != nullptr) *problem = ov_common::file_io::read_error(path, read, kPlanLimit, "a test plan");
    return std::nullopt;
  }
  return std::string(read.bytes.begin(), read.bytes.end());
}

// Decodes in a single pass, so "%2525" becomes "%25" and not "%". One malformed escape fails the
// whole text instead of being kept as it stands.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the percent sign: in "a%4" i is 1 and the size 3, so 3 >= 3
    // refuses it, while "a%41" gives "aA".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    // System file calls take zero-terminated strings and would stop at a decoded zero, seeing a
    // shorter path than the one checked.
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

// Decoding comes before resolving, so that "%2e%2e" is handled as the ".." it stands for. A path
// that cannot be decoded, is relative or cannot be resolved counts as outside.
bool file_inside_root(const std::filesystem::path& root, std::string_view url_path) {
  const auto decoded = percent_decode(url_path);
  if (!decoded || decoded->empty()) return false;
  const std::filesystem::path requested(*decoded);
  if (!requested.is_absolute()) return false;
  std::error_code error;
  // The root is resolved as well, because the requested path loses its symlinks: under a root
  // reached through a link, the root's own files would otherwise not match. This also requires the
  // root to exist.
  const auto canonical_root = std::filesystem::canonical(root, error);
  if (error || !std::filesystem::is_directory(canonical_root, error)) return false;
  // Symlinks and ".." are resolved as far as the path exists; the rest is
  // normalised lexically (a missing file inside the root is the page's 404).
  const auto canonical = std::filesystem::weakly_canonical(requested, error);
  if (error) return false;
  return starts_with_components(canonical, canonical_root);
}

// Only file addresses are held against the root; data, blob and about pass by their scheme alone,
// and other schemes, http and https among them, are refused. The comparison is exact, so scheme
// and host have to arrive in lower case.
bool request_allowed(const std::filesystem::path& root, std::string_view scheme, std::string_view host,
                     std::string_view url_path) {
  if (scheme == "file") return (host.empty() || host == "localhost") && file_inside_root(root, url_path);
  return scheme == "data" || scheme == "blob" || scheme == "about";
}

}  // namespace ostvar::settings::preview
