/*
 * Decides whether play has started or resumed, whether alliances came through a load unchanged,
 * and whether file names, titles and messages have the expected form. The functions keep no state
 * and work only on what they are given. Both alliance comparisons reduce the records to lists of
 * masks first, so other differences between the records do not matter.
 */
#include "Ostvar/self_checks/save_rules.hpp"

#include "common/text_encoding.hpp"

namespace ostvar::self_checks {

namespace {

constexpr std::uint64_t kStartedFramesAbove = 9;
constexpr std::uint64_t kResumeWindowFrames = 120;
constexpr std::size_t kCaptionBytes = 32;
constexpr std::int64_t kDefaultPlaySeconds = 120;

// The length test comes first, so a position too near the end gives false instead of a read
// outside the text.
bool two_digits(std::string_view text, std::size_t at) {
  return at + 2 <= text.size() && text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
}

}  // namespace

// Ten frames are the least that count. A legacy screen is not looked at here, unlike in playing().
bool play_started(const LiveSnapshot& status) { return frames(status) > kStartedFramesAbove && status.running; }

bool play_resumed(const LiveSnapshot& status) { return no_legacy_screen(status) && status.running; }

bool playing(const LiveSnapshot& status) { return play_resumed(status) && frames(status) > kStartedFramesAbove; }

std::vector<std::int64_t> alliance_masks(const Json& alliance_state) {
  std::vector<std::int64_t> masks;
  const auto players = alliance_state.is_object() ? alliance_state.find("players") : alliance_state.end();
  // The object test is repeated so that `players` is dereferenced only when it came from a real
  // lookup.
  if (!alliance_state.is_object() || players == alliance_state.end() || !players->is_array()) return masks;
  for (const Json& player : *players) {
    const auto mask = player.is_object() ? player.find("allianceMask") : player.end();
    // A player without a whole-number mask keeps its place as -1, so later players still line up
    // by position.
    masks.push_back(player.is_object() && mask != player.end() && mask->is_number_integer() ? mask->get<std::int64_t>()
                                                                                            : -1);
  }
  return masks;
}

bool alliances_unchanged(const Json& reference, const Json& later) {
  return alliance_masks(reference) == alliance_masks(later);
}

bool alliances_kept(const Json& reference, const Json& later) {
  // Two records without readable players give equal empty lists, which alliances_unchanged
  // accepts; the second test refuses them.
  return alliances_unchanged(reference, later) && !alliance_masks(reference).empty();
}

std::string companion_name(std::string_view slot, std::string_view sha256_hex) {
  return std::string(slot) + ".ovs." + std::string(sha256_hex) + ".view";
}

std::vector<std::string> companions(const std::vector<std::string>& folder_names, std::string_view slot) {
  // Including ".ovs." in the prefix keeps the slot "save1" from matching the files of "save10".
  const std::string start = std::string(slot) + ".ovs.";
  std::vector<std::string> found;
  std::copy_if(folder_names.begin(), folder_names.end(), std::back_inserter(found),
               [&start](const std::string& name) { return name.starts_with(start) && name.ends_with(".view"); });
  return found;
}

bool dated_autosave_title(std::string_view title) {
  constexpr std::string_view kStart = "Salvamento automático · ";
  if (!title.starts_with(kStart)) return false;
  // size() counts bytes, so the accented letter and the middle dot are skipped whole. What remains
  // must have a shape like "05/11 21:30".
  const std::string_view date = title.substr(kStart.size());
  // dd/MM HH:mm
  return date.size() == 11 && two_digits(date, 0) && date[2] == '/' && two_digits(date, 3) && date[5] == ' ' &&
         two_digits(date, 6) && date[8] == ':' && two_digits(date, 9);
}

bool resumes_at_saved_frame(std::uint64_t last_autosave_frame, std::uint64_t loaded_frame) {
  // The order is tested before the unsigned subtraction, which would otherwise wrap. For a load at
  // frame 1000, autosaves from frame 881 to 1000 are accepted.
  return last_autosave_frame >= 1 && last_autosave_frame <= loaded_frame &&
         loaded_frame - last_autosave_frame < kResumeWindowFrames;
}

std::string first_caption(std::span<const std::uint8_t> table) {
  std::string bytes;
  // Byte 0 is skipped; copying ends at a zero byte, at the table's end or after 32 bytes,
  // whichever comes first.
  for (std::size_t i = 1; i < table.size() && i <= kCaptionBytes && table[i] != 0; ++i)
    bytes.push_back(static_cast<char>(table[i]));
  return ov_common::text::from_windows_1252(bytes).value_or(std::string());
}

bool wrong_file_refused(std::string_view message, std::string_view informative, std::string_view file_name) {
  // Searching for the name with its curly quotes keeps "a.bin" from matching a message about
  // "data.bin".
  const std::string quoted = "\u201C" + std::string(file_name) + "\u201D";
  return message == "Não foi possível importar o CD" &&
         informative.find("não parece ser o CD do Ostvar") != std::string_view::npos &&
         informative.find(quoted) != std::string_view::npos;
}

std::int64_t save_load_seconds(std::optional<std::uint64_t> seconds) {
  // A given 0 is kept; only a missing value becomes 120.
  return seconds ? static_cast<std::int64_t>(*seconds) : kDefaultPlaySeconds;
}

}  // namespace ostvar::self_checks
