/*
 * Judges pairs of live-game snapshots for the campaign and defeat checks and looks up one file's
 * digest in the import manifest. The music rules read their counters through one helper that
 * yields no value for a missing or non-integer entry, and each rule then decides whether that
 * absence reads as zero or as failure. The movie and frame rules compare values taken from the
 * snapshots by helpers declared elsewhere. Nothing here keeps state or waits, so the caller must
 * take the earlier and the later snapshot at the right moments and pass them in that order.
 */
#include "Ostvar/self_checks/campaign_rules.hpp"

#include "Ostvar/self_checks/json_values.hpp"

namespace ostvar::self_checks {

namespace {

// An integer counter of "cd_music"; none when the record or the count is missing.
std::optional<std::int64_t> music_count(const LiveSnapshot& status, std::string_view key) {
  if (!status.cd_music || !status.cd_music->is_object()) return std::nullopt;
  const Json* music = &*status.cd_music;
  const auto at = music->find(key);
  // The end test comes first because an end iterator must not be dereferenced. A count stored as a
  // floating-point number, such as 3.0, is not an integer to this test and gives none.
  if (at == music->end() || !at->is_number_integer()) return std::nullopt;
  return at->get<std::int64_t>();
}

}  // namespace

bool music_requested(const LiveSnapshot& victory, const LiveSnapshot& next_stage) {
  // The comparison is strict: 2 requests at the victory and 2 at the next stage is false, 2 and 3
  // is true. With the record missing on both sides it is 0 < 0, so absent data never passes.
  return music_count(victory, "requests").value_or(0) < music_count(next_stage, "requests").value_or(0);
}

bool music_started(const LiveSnapshot& victory, const LiveSnapshot& next_stage) {
  const std::int64_t starts = music_count(next_stage, "starts").value_or(0);
  const auto before = music_count(victory, "starts");
  // With 2 starts at the victory, 3 at the next stage is growth and 2 is not. With no count at the
  // victory, a single start is enough. A missing count at the next stage reads as 0 and so shows
  // no growth from none or from 0.
  const bool grew = before ? *before < starts : starts > 0;
  const auto track = music_count(next_stage, "track");
  const auto failures = music_count(next_stage, "failures");
  // Unlike the starts, a missing track or failure count makes the result false instead of reading
  // as 0, and each is tested before it is dereferenced. The failures are the next stage's count as
  // it stands, not its growth since the victory, so a count already above 0 at the victory and
  // carried over also gives false.
  return grew && track && (*track == 2 || *track == 3) && failures && *failures == 0;
}

// Only the end of the path is compared, so the folders before it may differ from one installation
// to another.
bool defeat_movie_asked(const LiveSnapshot& status) { return movie_path(status).ends_with(kDefeatMoviePathEnd); }

bool movie_ended_by_escape(const LiveSnapshot& status) { return movie_status(status) == kMovieEndedByEscape; }

bool frames_retained(const LiveSnapshot& earlier, const Reply& later) {
  // The reply is tested before it is dereferenced: no answer counts as not retained. The counts
  // must be equal, so an advance of a single frame gives false.
  return later && frames(*later) == frames(earlier);
}

std::optional<std::string> listed_digest(const Json& import_manifest, std::string_view path) {
  // Both branches give an iterator of the same manifest, so the comparison with its end on the
  // next line is valid. There the end test must stay ahead of the array test, which dereferences
  // the iterator.
  const auto outputs = import_manifest.is_object() ? import_manifest.find("outputs") : import_manifest.end();
  if (!import_manifest.is_object() || outputs == import_manifest.end() || !outputs->is_array()) return std::nullopt;
  for (const Json& output : *outputs) {
    // The path must match exactly, letter case included. The first matching entry decides the
    // answer, and a later entry with the same path is not looked at.
    if (text_at(output, "path") == path) return text_at(output, "sha256");
  }
  return std::nullopt;
}

}  // namespace ostvar::self_checks
