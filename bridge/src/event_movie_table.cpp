// The event movie table: the movies EVENTS.INI's [EVENEMENT] section names,
// declared once to each world, and the state and end of the movie playing.
#include "bridge/event_movie_table.hpp"
#include "bridge/engine_table.hpp"

#include "common/status_codes.hpp"
#include "live_steps.hpp"
#include "native_files.hpp"
#include "world_memory.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ov_bridge {

namespace {

constexpr int kTableTooSmall = ov_common::as_int(ov_common::StatusCode::BufferTooSmall);
constexpr std::size_t kLineLimit = 255;
constexpr std::size_t kNameLimit = 15;
constexpr u32 kHeaderBytes = 128;
using live_steps::kEngineTextLimit;
// The host region of the event movie table in a world's memory.
constexpr u32 kMovieTableAddress = 0x6300000;

bool blank(char c) { return c == ' ' || c == '\t'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool name_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// "[EVENEMENT]" at the start of a line, in any letter case.
bool movie_section(const std::string& line) {
  static constexpr char kSection[] = "[EVENEMENT]";
  const std::size_t n = sizeof kSection - 1;
  if (line.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (upper(line[i]) != kSection[i]) return false;
  return true;
}

// The movie names of an EVENTS.INI text, distinct and sorted; 0 or 1 for a
// bad name or too many names. A line whose value is empty names no movie.
int movie_names(const std::vector<u8>& text, std::vector<std::string>& names) {
  bool in_section = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\r' || text[at] == '\n') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char*>(text.data()) + at, std::min(end - at, kLineLimit));
    at = end;
    std::size_t first = 0;
    while (first < line.size() && blank(line[first])) ++first;
    line.erase(0, first);
    if (!line.empty() && line[0] == '[') {
      in_section = movie_section(line);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_section || equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    while (!value.empty() && blank(value.back())) value.pop_back();
    std::size_t lead = 0;
    while (lead < value.size() && blank(value[lead])) ++lead;
    value.erase(0, lead);
    if (value.empty()) continue;
    std::transform(value.begin(), value.end(), value.begin(), upper);
    if (value.size() > kNameLimit || !std::all_of(value.begin(), value.end(), name_character)) return kRefused;
    if (std::find(names.begin(), names.end(), value) != names.end()) continue;
    if (names.size() == kEventMovieLimit) return kRefused;
    names.push_back(value);
  }
  std::sort(names.begin(), names.end());
  return 0;
}

// The folder holding the event movies of a session: EVENTS in the data root.
std::string movie_folder(const LiveSession& s) { return s.data_dir + "/" + kEventMovieFolder; }

// The session's table, built again from its files.
int session_table(const LiveSession& s, std::vector<OvEventFlcEntry>& table, u32& count) {
  table.assign(kEventMovieLimit, OvEventFlcEntry{});
  count = 0;
  const int rc = live_event_flc_table(native_files::install_folder(s).c_str(), movie_folder(s).c_str(), table.data(),
                                      kEventMovieLimit, &count);
  table.resize(rc == 0 ? count : 0);
  return rc;
}

using live_steps::set_error;

// Whether the world's memory already holds an event movie table: a block of
// its projection covers the table's region. 0, or 12 for a malformed
// projection, 15 for a failed allocation, or the engine's code.
int table_in_world(LiveSession& s, bool& present) {
  present = false;
  if (s.engine.projetar_tudo == nullptr) return 0;
  std::vector<u8> image;
  if (const int rc = world_memory::project(s.engine, s.world, image); rc != 0) return rc;
  return world_memory::covers(image, kMovieTableAddress, present);
}

}  // namespace

int live_event_flc_table(const char* data_dir, const char* events_dir, OvEventFlcEntry* table, u32 capacity,
                         u32* count) {
  if (data_dir == nullptr || events_dir == nullptr || count == nullptr) return kRefused;
  *count = 0;
  const auto ini = native_files::read_whole(data_dir, "EVENTS.INI");
  if (!ini.ok) return kFileFailure;
  std::vector<std::string> names;
  if (const int rc = movie_names(ini.bytes, names); rc != 0) return rc;
  *count = static_cast<u32>(names.size());
  if (table == nullptr) return names.empty() ? 0 : kTableTooSmall;
  if (names.size() > capacity) return kTableTooSmall;
  for (std::size_t i = 0; i < names.size(); ++i) {
    OvEventFlcEntry entry{};
    std::memcpy(entry.name, names[i].data(), names[i].size());
    const auto movie = native_files::read_whole(events_dir, (names[i] + ".FLC").c_str());
    if (movie.ok && movie.bytes.size() >= kHeaderBytes) {
      entry.has_header = 1;
      std::memcpy(entry.header, movie.bytes.data(), kHeaderBytes);
    }
    table[i] = entry;
  }
  return 0;
}

int live_event_flc_name(LiveSession* s, u32 index, char* out, u32 size) {
  if (s == nullptr || out == nullptr || size < sizeof OvEventFlcEntry{}.name) return kRefused;
  std::vector<OvEventFlcEntry> table;
  u32 count = 0;
  if (session_table(*s, table, count) != 0 || index >= count) return kRefused;
  std::memcpy(out, table[index].name, sizeof table[index].name);
  return 0;
}

int live_event_flc_supported() { return 1; }

int live_event_flc_state(LiveSession* s, OvEventFlcState* out) {
  if (s == nullptr || out == nullptr) return kRefused;
  *out = OvEventFlcState{};
  if (s->world == 0 || s->shell != 0) return 0;
  if (s->engine.evento_flc_estado == nullptr) return kRefused;
  const u32 rc = s->engine.evento_flc_estado(s->world, out);
  if (rc != OV_OK) *out = OvEventFlcState{};
  return static_cast<int>(rc);
}

int live_event_flc_finish(LiveSession* s) {
  if (s == nullptr || s->world == 0 || s->engine.evento_flc_terminar == nullptr) return kRefused;
  return static_cast<int>(s->engine.evento_flc_terminar(s->world));
}

int live_event_flc_declare(LiveSession& s) {
  if (s.world == 0 || s.event_movies_world == s.world) return 0;
  // The files first: a world whose EVENTS.INI names no movie is never
  // projected.
  std::vector<OvEventFlcEntry> table;
  u32 count = 0;
  if (const int rc = session_table(s, table, count); rc != 0) {
    set_error(s, "Tabela de eventos FLC indisponível (" + std::to_string(rc) + ")");
    return rc;
  }
  if (count == 0) return 0;
  bool present = false;
  if (const int rc = table_in_world(s, present); rc != 0) {
    set_error(s, "Tabela de eventos FLC indisponível (" + std::to_string(rc) + ")");
    return rc;
  }
  if (present) {
    s.event_movies_world = s.world;
    return 0;
  }
  if (s.engine.eventos_flc == nullptr) {
    set_error(s, missing_export("ov_eventos_flc_v1"));
    return kRefused;
  }
  // A second table is refused like any other: the world is asked first
  // whether it holds one, and the session remembers the world it declared to.
  if (const u32 rc = s.engine.eventos_flc(s.world, table.data(), count); rc != OV_OK) {
    set_error(s, "Tabela de eventos FLC recusada: " + live_steps::engine_text(s.engine, kEngineTextLimit));
    return static_cast<int>(rc);
  }
  s.event_movies_world = s.world;
  return 0;
}

}  // namespace ov_bridge
