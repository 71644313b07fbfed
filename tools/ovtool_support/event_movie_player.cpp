/*
 * Reads a folder's movies into a list of names and headers, and follows a running movie through
 * the frames of a run. The list is all or nothing: the first file that cannot be named, read or
 * decoded ends the read with an error. For a run, after_frame compares the world's event state
 * with the player's own flags and writes a line when a movie starts or ends. It also sets the flag
 * that lets heard collect sounds, which wait until after_frame prints and clears them.
 */
#include "event_movie_player.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/file_io.hpp"
#include "media/flc.hpp"
#include "state/memory_map.hpp"

namespace ovtool {

namespace {

namespace em = ov_core::event_movies;
namespace mm = ov_core::memory_map;

bool movie_name(const std::string& name) {
  if (name.empty() || name.size() > em::kNameMax) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool flc_extension(std::string ext) {
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return ext == ".FLC";
}

// Messages in the ring, the one at its head included.
unsigned waiting(const ov_core::memory::MemoriaJogo& mem) {
  const auto read = mem.u16(mm::kMessageRead);
  const auto write = mem.u16(mm::kMessageBoxWrite);
  const auto full = mem.u8(mm::kMessageFull);
  if (!read || !write || !full) return 0;
  // Equal read and write positions can mean an empty or a full ring, so the flag decides before
  // the subtraction, which would give 0 for both.
  if (*full != 0) return 256;
  // Adding 256 keeps the difference right after the write position wraps: read 250 and write 4
  // give (4 + 256 - 250) % 256 = 10.
  return (*write + 256u - *read) % 256u;
}

}  // namespace

std::optional<std::vector<em::Declared>> read_event_movies(const std::string& dir, std::string& error) {
  const std::filesystem::path folder = std::filesystem::path(dir) / kEventMovieFolder;
  std::vector<em::Declared> movies;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return movies;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (flc_extension(it->path().extension().string())) files.push_back(it->path());
  }
  // A failed step also ends the loop, so only ec tells a complete listing from a broken one.
  if (ec) {
    error = folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  // A directory gives its entries in no fixed order; sorting fixes the order of the list and which
  // bad file is reported first.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string name = path.stem().string();
    if (!movie_name(name)) {
      error = path.string() + ": a movie's name is 1 to 15 letters, digits or '_'; not declared";
      return std::nullopt;
    }
    const auto read = ov_common::file_io::read_regular(path.string(), ov_media::flc::kMovieFileLimit);
    if (!read.ok()) {
      error = ov_common::file_io::read_error(path.string(), read, ov_media::flc::kMovieFileLimit, "a movie");
      return std::nullopt;
    }
    // The whole movie must decode, as the host will play it.
    auto movie = ov_media::flc::Decoder::open(read.bytes);
    if (!movie) {
      error = path.string() + ": " + movie.error().description;
      return std::nullopt;
    }
    for (int k = 0; k < movie->frames(); ++k) {
      if (const auto next = movie->next(); !next) {
        error = path.string() + ": frame " + std::to_string(k + 1) + ": " + next.error().description;
        return std::nullopt;
      }
    }
    const ov_core::ByteView head(read.bytes.data(), ov_media::flc::kHeaderBytes);
    movies.push_back({ov_core::Bytes(name.begin(), name.end()), ov_core::Bytes(head.begin(), head.end())});
  }
  return movies;
}

void EventMoviePlayer::heard(const std::vector<ov_core::player::PlayerEvent>& events) {
  // Only a running movie's start and end sounds: other requests share the kind.
  if (!running_) return;
  for (const auto& e : events) {
    const ov_core::u32 value = e.data(2);
    if (e.kind() == ov_core::player::event_kind::kSound && e.data(1) == em::kEventSoundKind &&
        (value == em::kSoundStart || value == em::kSoundEnd)) {
      sounds_.push_back(value);
    }
  }
}

bool EventMoviePlayer::after_frame(ov_core::world::World& world, ov_core::u32 frame, std::vector<std::string>& lines,
                                   std::string& error) {
  // No movie running and none to report: the world's own image says so at
  // the cost of a byte, where its event state projects the whole image in
  // execution mode 0 (the event bytes are none of the typed game state).
  if (!running_ && sounds_.empty()) {
    // When this look gives no result, control goes on to event_state below, whose error is then
    // reported.
    const auto started = em::started(world.memory());
    if (started && !started->running) return true;
  }
  const auto state = world.event_state();
  if (!state) {
    error = "event movie: " + state.error().display();
    return false;
  }
  char text[160];
  if (state->running && !running_) {
    const auto name = em::declared_name(world.memory(), state->index);
    if (!name) {
      error = "event movie: " + name.error().display();
      return false;
    }
    // The name is looked up once, at the start, and kept for the sound and end lines of later
    // frames.
    name_.assign(name->begin(), name->end());
    running_ = true;
    told_ = false;
    played_ = 0;
    std::snprintf(text, sizeof text, "frame %u movie %s starts: entry %u, %u frames of %u x %u, speed %u", frame,
                  name_.c_str(), state->index, state->frame_count, state->width, state->height, state->speed);
    lines.emplace_back(text);
  }
  for (const ov_core::u32 value : sounds_) {
    std::snprintf(text, sizeof text, "frame %u movie %s sound 0x%x", frame, name_.c_str(), value);
    lines.emplace_back(text);
  }
  // Cleared once printed, so each sound gives one line, placed before the end line when the movie
  // ends in the same frame.
  sounds_.clear();
  if (!state->running && running_) {
    // told_ still holds whether event_finish was called for this movie, which is how the line
    // below tells a full play from a stop.
    running_ = false;
    std::snprintf(text, sizeof text, "frame %u movie %s ends: %s; %u messages waiting", frame, name_.c_str(),
                  told_ ? "played to its end" : "stopped by a click or Escape", waiting(world.memory()));
    lines.emplace_back(text);
    return true;
  }
  // The movie shows while the game stands in its mode; one frame a game frame.
  if (state->running && state->mode22 && !told_ && ++played_ >= state->frame_count) {
    // The condition raises played_ last, so frames outside the mode, or after the world was told,
    // do not count. A movie of 3 frames reaches this on the third counted call, and its end line
    // waits for a later call that finds the state no longer running.
    if (const auto finished = world.event_finish(); !finished) {
      error = "event movie " + name_ + ": " + finished.error().display();
      return false;
    }
    told_ = true;
  }
  return true;
}

}  // namespace ovtool
