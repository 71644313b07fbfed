// The preview edition's start-up from its command line as the reader took
// it: the research
// page's options, the self-check and benchmark modes it schedules (with
// their delays), whether a game starts at once and where, the scripts put
// into the research page before its own, and which local files the page
// may read. No Qt, so it is tested without a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostvar/settings/command_words.hpp"

namespace ostvar::settings::preview {

// The value number `index` of an option of a command line once read; none
// when the option is not given.
std::optional<std::string> option_value(const command_words::GivenOptions& options, std::string_view option,
                                        std::size_t index = 0);
bool has_option(const command_words::GivenOptions& options, std::string_view option);

// The longest wait the page self-check may be told to make before it starts.
inline constexpr std::uint32_t kMaxReadyDelayMs = 80000;

// A mode the start-up schedules: the routine it starts, its values (file
// paths) and when it starts after the launch (`at_once`: within the launch).
struct ScheduledMode {
  std::string option;
  std::string routine;
  std::vector<std::string> values;
  std::uint32_t delay_ms = 0;
  bool at_once = false;
};

// How the start-up begins play when it plays at once.
enum class StartKind {
  none,     // no game at launch (a research or benchmark run)
  mission,  // a game at `start_mission`, difficulty normal
  chooser,  // the campaign chooser, then its exercise after `chooser_exercise_delay_ms`
};

inline constexpr std::uint32_t kChooserExerciseDelayMs = 250;
inline constexpr const char* kMainMenuMission = "MENU";

struct PreviewLaunch {
  std::optional<std::string> smoke_output;
  std::optional<std::string> screenshot_output;
  bool inspection = false;
  std::string smoke_mode;  // "inspection" or "exercise"
  std::uint32_t ready_delay_ms = 0;
  std::optional<std::string> test_b_output;
  bool test_b_record_only = false;
  std::optional<std::string> test_b_plan;  // the plan file, only with a test-B session
  bool direct_play = false;
  StartKind start = StartKind::none;
  std::string start_mission;
  std::string page;  // relative to the resource root
  std::optional<std::string> horizon_output;
  std::vector<ScheduledMode> modes;  // in the dispatch table's order
};

// The start-up of a command line once read (the options the command line's
// reader took, each once with its values).
PreviewLaunch read_launch(const command_words::GivenOptions& options);

// "--smoke-ready-delay-ms"'s value: a whole number of milliseconds from 0
// to kMaxReadyDelayMs, digits only; anything else is none.
std::optional<std::uint32_t> parse_ready_delay(std::string_view text);

// The scripts put into the page at document creation, in order: the
// self-check's settings, the default-play flag (direct play only) and the
// test-B plan. The plan is the file's JSON re-serialised, never its text;
// `plan_text` is the plan file's content (none: it could not be read, and
// `read_problem`, when given, says why).
struct PageScripts {
  std::vector<std::string> scripts;
  std::optional<std::string> plan_problem;  // why the plan was not injected
};
std::string smoke_script(const PreviewLaunch& launch);
inline constexpr const char* kDefaultPlayScript = "window.nativeDefaultPlay=true;";
// "window.nativeTestB=" + the plan as compact JSON + ";", or why not.
struct PlanScript {
  std::optional<std::string> script;
  std::string problem;
};
PlanScript plan_script(const std::string& plan_text);
PageScripts page_scripts(const PreviewLaunch& launch, const std::optional<std::string>& plan_text,
                         const std::string& read_problem = {});

// The plan file read whole (a regular file of at most 1 MiB); none when it
// cannot be read, and then `problem`, when given, names the file and why.
std::optional<std::string> read_plan_file(const std::string& path, std::string* problem = nullptr);

// Whether the page may read a local file: `url_path` is the percent-encoded
// path of a file URL; it is decoded, made absolute and canonical (symlinks
// and "." / ".." resolved) and must then lie inside `root`'s canonical path
// (the root itself included). Bad percent escapes, encoded NULs, relative
// paths and a root that does not exist are refused.
bool file_inside_root(const std::filesystem::path& root, std::string_view url_path);
// A page request by its URL scheme, host and percent-encoded path: "file"
// on this machine (no host, or "localhost") goes by file_inside_root;
// "data", "blob" and "about" read nothing from disk or the network and
// pass; every other scheme, and a file on another host, is refused.
bool request_allowed(const std::filesystem::path& root, std::string_view scheme, std::string_view host,
                     std::string_view url_path);

// "%41" -> "A"; none for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace ostvar::settings::preview
