#include "Ostvar/self_checks/campaign_rules.hpp"

#include <string>

#include "Ostvar/self_checks/status_reading.hpp"

namespace ostvar::self_checks {

namespace {

// An integer counter of "cd_music"; none when the record or the count is missing.
std::optional<std::int64_t> music_count(const Json& status, std::string_view key) {
  const Json* music = record_at(status, "cd_music");
  if (music == nullptr) return std::nullopt;
  const auto at = music->find(key);
  if (at == music->end() || !at->is_number_integer()) return std::nullopt;
  return at->get<std::int64_t>();
}

}  // namespace

bool music_requested(const Json& victory, const Json& next_stage) {
  return music_count(victory, "requests").value_or(0) < music_count(next_stage, "requests").value_or(0);
}

bool music_started(const Json& victory, const Json& next_stage) {
  const std::int64_t starts = music_count(next_stage, "starts").value_or(0);
  const auto before = music_count(victory, "starts");
  const bool grew = before ? *before < starts : starts > 0;
  const auto track = music_count(next_stage, "track");
  const auto failures = music_count(next_stage, "failures");
  return grew && track && (*track == 2 || *track == 3) && failures && *failures == 0;
}

bool defeat_movie_asked(const Json& status) {
  const auto path = text_at(status, "movie_path");
  return path && path->ends_with(kDefeatMoviePathEnd);
}

bool movie_ended_by_escape(const Json& status) { return text_at(status, "movie_status") == kMovieEndedByEscape; }

std::optional<std::uint64_t> frame_count(const Json& status) {
  const Json* metrics = record_at(status, "native_metrics");
  return metrics == nullptr ? std::nullopt : u64_at(*metrics, "frames");
}

bool frames_retained(const Json& earlier, const Json& later) { return frame_count(earlier) == frame_count(later); }

std::optional<std::string> listed_digest(const Json& import_manifest, std::string_view path) {
  const auto outputs = import_manifest.is_object() ? import_manifest.find("outputs") : import_manifest.end();
  if (!import_manifest.is_object() || outputs == import_manifest.end() || !outputs->is_array()) return std::nullopt;
  for (const Json& output : *outputs) {
    if (text_at(output, "path") == path) return text_at(output, "sha256");
  }
  return std::nullopt;
}

}  // namespace ostvar::self_checks
