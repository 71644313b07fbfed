// The campaign in play: the screen the world wants, the stage's outcome and
// the next stage, built beside the running one and swapped in whole.
#include "bridge/campaign_flow.hpp"
#include "bridge/engine_table.hpp"

#include "bridge/event_movie_table.hpp"
#include "common/bytes.hpp"
#include "common/session_addresses.hpp"
#include "common/stage_names.hpp"
#include "common/status_codes.hpp"

#include "live_steps.hpp"
#include "native_files.hpp"
#include "world_memory.hpp"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ov_bridge {

namespace {

// The legacy game's record of how the stage stands.
constexpr u32 kStageOver = ov_common::session_addresses::kStageResult;
constexpr u32 kStageWon = ov_common::session_addresses::kStageWon;
// The four bytes here are a little-endian address, not the records: `live_players` reads that
// address first and then looks the table up at it.
constexpr u32 kPlayersTable = ov_common::session_addresses::kPlayerRecords;
// One less than the 256-byte buffer in `legacy_path_of`, so an accepted path leaves at least one
// byte of it unused.
constexpr u32 kLegacyPathLimit = 255;
constexpr u32 kLegacyAssets = 7;
constexpr u32 kNativeAssets = 9;
// The phase `continue_stage` sets on a world loaded from the front end when the session has a menu
// session.
constexpr u32 kPlayPhase = 1;

using live_steps::set_error;

int labelled(LiveSession& s, const char* label, int code) {
  return live_steps::report_front_end(s, label, static_cast<u32>(code));
}

// A projection failure under `label`: its code with the label.
int memory_failure(LiveSession& s, const char* label, int code) {
  set_error(s, std::string(label) + " · ABI " + std::to_string(code) + ": " +
                   (code == world_memory::kNotProjected ? "address not in the projection" : "malformed projection"));
  return code;
}

// Widens one projected byte to a u32. On a failed lookup `out` keeps its old value, so callers
// must test the code before they use it.
int read_byte(const std::vector<u8>& image, u32 address, u32& out) {
  const u8* at = nullptr;
  if (const int rc = world_memory::find(image, address, 1, at); rc != 0) return rc;
  out = *at;
  return 0;
}

// The legacy path of a stage from one of the engine's namers, checked.
template <typename Namer>
int legacy_path_of(LiveSession& s, Namer namer, const char* export_name, const char* label, std::string& path) {
  // The engine table may hold a null pointer for an export, so the namer is tested before the call
  // and the error text names the export, not the table's field.
  if (namer == nullptr) {
    set_error(s, std::string(label) + ": " + missing_export(export_name));
    return kRefused;
  }
  u8 buffer[256] = {};
  u32 length = 0;
  if (const u32 rc = namer(s.world, buffer, sizeof buffer, &length); rc != OV_OK)
    return labelled(s, label, static_cast<int>(rc));
  if (length < 1 || length > kLegacyPathLimit) {
    set_error(s, std::string(label) + ": the stage's path is " + std::to_string(length) + " bytes long");
    return kRefused;
  }
  // The path is taken by the length the engine reported, so the buffer needs no closing zero;
  // `path` changes only once the checks have passed.
  path.assign(reinterpret_cast<const char*>(buffer), length);
  return 0;
}

// The legacy path of the stage after the world's, from the engine.
int next_legacy_path(LiveSession& s, std::string& path) {
  return legacy_path_of(s, s.engine.missao_nome_proxima, "ov_missao_nome_proxima", "Próxima fase", path);
}

// The world's outcome, its stage number and, after a victory, the next
// stage's legacy path and file name.
struct Outcome {
  CampaignEnd end{};
  std::string next_path;
};

// Projects the world once and reads all three bytes from that one image, so the outcome and the
// stage number belong to the same moment. `next_path` and the next stage's file are looked at only
// after a victory; any other outcome returns 0 with `has_next` still 0.
int read_outcome(LiveSession& s, Outcome& out) {
  constexpr const char* kLabel = "Resultado da fase";
  out = Outcome{};
  std::vector<u8> image;
  if (const int rc = world_memory::project(s.engine, s.world, image); rc != 0) return labelled(s, kLabel, rc);
  u32 over = 0, won = 0, stage = 0;
  for (const auto& [address, value] :
       {std::pair<u32, u32*>{kStageOver, &over}, {kStageWon, &won}, {world_memory::kStageNumber, &stage}})
    if (const int rc = read_byte(image, address, *value); rc != 0) return memory_failure(s, kLabel, rc);
  // The over byte decides first: over 0 with won 1 is still "not over", over 1 with won 1 is a
  // victory, and over 1 with won 0 is the other end.
  out.end.outcome = over == 0 ? kOutcomeNotOver : won != 0 ? kOutcomeVictory : kOutcomeOtherEnd;
  out.end.stage = stage;
  if (out.end.outcome != kOutcomeVictory) return 0;
  if (const int rc = next_legacy_path(s, out.next_path); rc != 0) return rc;
  std::string name;
  if (!stage_file_name(out.next_path, name)) {
    set_error(s, "Próxima fase: \"" + out.next_path + "\" names no stage file");
    return kRefused;
  }
  // `stage_file_name` lets through only names of 11 or 12 characters, so this copies at most 13
  // bytes with the closing zero. The name is filled in even when `has_next` stays 0.
  std::memcpy(out.end.next, name.c_str(), name.size() + 1);
  // The campaign ends with its last stage, or with the first stage whose
  // file the data folder does not hold (a short campaign such as the
  // demo's); a file that is there but cannot be read is a failure.
  const auto file = native_files::read_whole(native_files::stage_folder(s), name.c_str());
  if (file.ok) {
    out.end.has_next = 1;
  } else if (!file.missing && stage != kLastStage) {
    set_error(s, "Arquivo da próxima fase ausente: " + name);
    return kFileFailure;
  }
  return 0;
}

// The copy of the session the next stage boots in: everything of the stage
// before cleared.
std::unique_ptr<LiveSession> fresh_copy(const LiveSession& s, const std::string& mission, u32 difficulty) {
  // Copying the whole session also copies the handles of the running world, renderer and front
  // end. They must be zeroed below before the copy can reach `release_stage`, which would
  // otherwise free what the running session still uses. A failed allocation gives null, which the
  // caller tests.
  std::unique_ptr<LiveSession> c(new (std::nothrow) LiveSession(s));
  if (c == nullptr) return c;
  // The contract points into the copy's own buffers.
  if (c->events_contract.size != 0) {
    c->events_contract.mapping = reinterpret_cast<std::uintptr_t>(c->events_mapping.data());
    c->events_contract.text = reinterpret_cast<std::uintptr_t>(c->events_text.data());
  }
  // Zeroing first and copying at most one byte less than the array holds keeps the name closed by
  // a zero, even if a longer one were cut.
  c->mission.fill('\0');
  std::memcpy(c->mission.data(), mission.c_str(), std::min(mission.size(), c->mission.size() - 1));
  c->difficulty = difficulty;
  c->world = c->renderer = c->shell = c->shell_generation = 0;
  c->shell_mode = 0;
  c->shell_event = OvShellEvent{};
  c->pause_presentation.clear();
  c->stage_presentation.clear();
  c->menu_session = 0;
  c->error.fill('\0');
  c->status = LiveStatus{};
  c->status.phase_index = -1;
  c->input_count = 0;
  c->expected_phase = live_steps::kInputPhase;
  // With `play` set, the keys held at the end of one stage carry over into the next; a start from
  // the front end clears them later in `continue_stage` all the same.
  if (c->play == 0) c->key_states.fill(0);
  live_steps::settle_keys(*c);
  c->button_held = 0;
  c->last_due_frame = c->human_events = c->last_press_due_frame = 0;
  c->sound_count = 0;
  c->sound_dropped = c->sound_failed = 0;
  c->event_movies_world = 0;
  c->declared_frames = 0;
  // The stage a briefing chose is the one this start plays: a later start
  // (from the next briefing) goes on from it.
  c->shell_stage = 0;
  return c;
}

// The renderer was created from the world, so it goes first. Zeroing both handles makes a second
// call do nothing, and a session that never got a world or renderer can be passed too.
void release_stage(LiveSession& c) {
  if (c.renderer != 0 && c.engine.render_liberar != nullptr) c.engine.render_liberar(c.renderer);
  if (c.world != 0 && c.engine.liberar_mundo != nullptr) c.engine.liberar_mundo(c.world);
  c.renderer = c.world = 0;
}

// The running session's front end, renderer and world released, and the
// copy put in their place.
void swap_in(LiveSession& s, std::unique_ptr<LiveSession> copy) {
  // The front end is freed here because the copy's `shell` is 0: the assignment below overwrites
  // the handle, and nothing could free it afterwards.
  if (s.shell != 0 && s.engine.shell_free != nullptr) s.engine.shell_free(s.shell);
  release_stage(s);
  s = std::move(*copy);
  // The copy may bring a text with it, such as that of a movie table that could not be declared,
  // which does not stop the stage from starting. After a successful swap the session shows no
  // error.
  s.error.fill('\0');
}

// The reason a continuation failed, in the running session's error text.
int failed(LiveSession& s, LiveSession& copy, int code) {
  // The most specific reason wins: the copy's stop message, then its error text, then a general
  // line with the code. The text must be taken before the copy is dropped, and the copy's renderer
  // and world are released here, so every failure after `fresh_copy` succeeds has to leave through
  // this function.
  if (copy.status.stopped != 0)
    set_error(s, copy.status.message);
  else if (copy.error[0] != '\0')
    set_error(s, copy.error.data());
  else
    live_steps::report_front_end(s, "Não foi possível continuar a campanha", static_cast<u32>(code));
  release_stage(copy);
  return code;
}

}  // namespace

// Takes what follows the last slash or backslash, or the whole path when it has neither, and
// upper-cases its ASCII letters. `name` is overwritten even when the result is false, so callers
// use it only after true.
bool stage_file_name(const std::string& path, std::string& name) {
  const std::size_t cut = path.find_last_of("\\/");
  name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.size() != 11 && name.size() != 12) return false;
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A stage by the one grammar of stage names, or the name the game gives
  // the stage after its last (which ends the campaign).
  return ov_common::stage_names::parse(name).has_value() || name == ov_common::stage_names::kAfterTheLastStage;
}

// Recognises the one engine stop that `continue_stage` lets pass, by its text: the phrase and the
// address, in either spelling, must both be there. `strnlen` bounds the read in case the message
// fills its array without a closing zero.
bool live_mission_end_stop(const LiveStatus& status) {
  const std::string message(status.message, strnlen(status.message, sizeof status.message));
  return message.find("MenuInit mission end") != std::string::npos &&
         (message.find("0x0042c931") != std::string::npos || message.find("0x42c931") != std::string::npos);
}

int live_campaign_screen(LiveSession* s, u32* screen) {
  if (s == nullptr || screen == nullptr || s->validation != 0 || s->world == 0 || s->engine.missao_tela == nullptr)
    return kRefused;
  return static_cast<int>(s->engine.missao_tela(s->world, screen));
}

// The outcome is gathered in a local, so `*out` is written only on success and keeps its old
// contents on a failure.
int live_campaign_end(LiveSession* s, CampaignEnd* out) {
  if (s == nullptr || out == nullptr || s->validation != 0 || s->world == 0) return kRefused;
  Outcome o;
  if (const int rc = read_outcome(*s, o); rc != 0) return rc;
  *out = o.end;
  return 0;
}

// Follows the pointer at `kPlayersTable` within one projection: first the four bytes of the
// address, then the whole table at that address. Either lookup fails with its own code if the
// range is not projected, and `out` is written only at the end.
int live_players(LiveSession* s, u8* out, u32 size) {
  if (s == nullptr || out == nullptr || s->world == 0 || size < kPlayersTableBytes) return kRefused;
  std::vector<u8> image;
  if (const int rc = world_memory::project(s->engine, s->world, image); rc != 0) return rc;
  const u8* at = nullptr;
  if (const int rc = world_memory::find(image, kPlayersTable, 4, at); rc != 0) return rc;
  const u32 table = ov_common::le::u32_at(at);
  if (const int rc = world_memory::find(image, table, kPlayersTableBytes, at); rc != 0) return rc;
  std::memcpy(out, at, kPlayersTableBytes);
  return 0;
}

// The way on from a won stage with no front end open. With no chosen path, `continue_stage`
// insists on a victory and a next stage file.
int live_continue(LiveSession* s, u32 difficulty) {
  if (s == nullptr) return kRefused;
  return live_steps::continue_stage(*s, difficulty, false, nullptr);
}

namespace live_steps {

int stage_path(LiveSession& s, std::string& path) {
  return legacy_path_of(s, s.engine.missao_nome, "ov_missao_nome_v1", "Fase", path);
}

// Builds the session's renderer from one of two sources. With a `payload` in the layout
// `capture_presentation` writes, the picture, cursor table, terrain cache and count come from it;
// without one, the picture is the decoded background and a native session reads its terrain files.
// The payload is read at fixed offsets without a length check, so it must hold
// `kPresentationBytes`. Any renderer already in `s` is overwritten, not freed.
int new_renderer(LiveSession& s, const std::vector<u8>* payload) {
  const bool legacy = s.legacy_data != 0;
  std::vector<native_files::WholeFile> assets;
  for (u32 i = 0; i < (legacy ? kLegacyAssets : kNativeAssets); ++i) {
    assets.push_back(
        native_files::read_whole(native_files::asset_folder(s), ("asset" + std::to_string(i) + ".bin").c_str()));
    if (!assets.back().ok) {
      set_error(s, assets.back().problem);
      return kRefused;
    }
  }
  // The spans hold raw addresses into `assets`, which must therefore stay alive and unchanged
  // until the engine's create call has returned.
  std::vector<OvRenderBytes> spans;
  spans.reserve(assets.size());
  for (const auto& a : assets)
    spans.push_back(
        OvRenderBytes{reinterpret_cast<std::uintptr_t>(a.bytes.data()), static_cast<u32>(a.bytes.size()), 0});
  if (payload == nullptr) {
    if (const int rc = decode_background(s, nullptr); rc != 0) return rc;
  }
  const u8* picture = payload != nullptr ? payload->data() : s.game_background.data();
  const OvRenderBytes surface{reinterpret_cast<std::uintptr_t>(picture), kSurfaceBytes, 0};
  OvRenderCache cache{};
  std::vector<native_files::WholeFile> terrain;
  if (payload != nullptr) {
    cache.cursor = reinterpret_cast<std::uintptr_t>(payload->data() + kSurfaceBytes);
    cache.cursor_tamanho = kCursorTableBytes;
    cache.cache = reinterpret_cast<std::uintptr_t>(payload->data() + kSurfaceBytes + kCursorTableBytes);
    cache.cache_tamanho = kTerrainCacheBytes;
    // The count is the last four bytes, little-endian, after the picture, the cursor table and the
    // terrain cache.
    cache.count = ov_common::le::u32_at(payload->data() + kSurfaceBytes + kCursorTableBytes + kTerrainCacheBytes);
  } else if (!legacy) {
    // The order matters, as the files are used by index and not by their names: `keys.bin` fills
    // the cursor span, `cache.bin` the cache span, and `cursor.bin` gives the count.
    for (const char* name : {"keys.bin", "cache.bin", "cursor.bin"}) {
      terrain.push_back(native_files::read_whole(s.data_dir, name));
      if (!terrain.back().ok) {
        set_error(s, terrain.back().problem);
        return kFileFailure;
      }
    }
    cache.cursor = reinterpret_cast<std::uintptr_t>(terrain[0].bytes.data());
    cache.cursor_tamanho = static_cast<u32>(terrain[0].bytes.size());
    cache.cache = reinterpret_cast<std::uintptr_t>(terrain[1].bytes.data());
    cache.cache_tamanho = static_cast<u32>(terrain[1].bytes.size());
    // Only a file of exactly four bytes is read as a count; any other size passes 0xFFFFFFFF to
    // the engine instead of reading past a short file.
    cache.count = terrain[2].bytes.size() == 4 ? ov_common::le::u32_at(terrain[2].bytes.data()) : 0xFFFFFFFFu;
  }
  u64 renderer = 0;
  u32 rc = OV_OK;
  if (legacy) {
    if (s.engine.render_criar_cd == nullptr || s.engine.render_reset == nullptr) return kRefused;
    // This create call takes no cache, so a kept presentation is put in by the reset that follows.
    // If the reset fails, the new renderer is freed at once, because the session does not hold its
    // handle yet.
    rc = s.engine.render_criar_cd(s.world, spans.data(), kLegacyAssets, &surface, &renderer);
    if (rc == OV_OK && payload != nullptr) {
      rc = s.engine.render_reset(renderer, &surface, &cache);
      if (rc != OV_OK) s.engine.render_liberar(renderer);
    }
  } else {
    if (s.engine.render_criar == nullptr) return kRefused;
    rc = s.engine.render_criar(s.world, spans.data(), kNativeAssets, &surface, &cache, &renderer);
  }
  if (rc != OV_OK) return static_cast<int>(rc);
  s.renderer = renderer;
  // Only a stage's start copies the background to the session's surface; with a payload the
  // surface is left for the caller to fill.
  if (payload == nullptr) std::memcpy(s.surface.data(), s.game_background.data(), kSurfaceBytes);
  if (s.validation == 0) s.play_presentation = 1;
  return 0;
}

// Writes the layout `new_renderer` reads back: picture, cursor table, terrain cache, count. The
// engine fills the middle two in place, and the picture comes from the session's own surface.
int capture_presentation(LiveSession& s, std::vector<u8>& out) {
  if (s.engine.render_cache == nullptr) return kRefused;
  try {
    out.assign(kPresentationBytes, 0);
  } catch (const std::bad_alloc&) {
    return kFileFailure;
  }
  u32 cursor_length = 0, cache_length = 0, count = 0;
  if (const u32 rc = s.engine.render_cache(s.renderer, out.data() + kSurfaceBytes, kCursorTableBytes,
                                           out.data() + kSurfaceBytes + kCursorTableBytes, kTerrainCacheBytes,
                                           &cursor_length, &cache_length, &count);
      rc != OV_OK)
    return static_cast<int>(rc);
  // Both lengths must match exactly, since the reader uses fixed offsets: a shorter table would
  // leave zeros that look like data.
  if (cursor_length != kCursorTableBytes || cache_length != kTerrainCacheBytes) return kContractFailure;
  // The picture and count go in after the checks; the count is stored low byte first, so
  // 0x01020304 becomes 04 03 02 01, whatever the machine's byte order.
  std::memcpy(out.data(), s.surface.data(), kSurfaceBytes);
  for (u32 i = 0; i < 4; ++i)
    out[kSurfaceBytes + kCursorTableBytes + kTerrainCacheBytes + i] = static_cast<u8>(count >> (8 * i));
  return 0;
}

// Builds the next stage in a copy of the session: it chooses the path, reads the files, has the
// engine make the world, sets difficulty, events and renderer, and runs the first advance. The
// copy replaces `s` only when all of that has worked; until then a failure leaves `s` with its own
// world and renderer and a reason in most cases.
int continue_stage(LiveSession& s, u32 difficulty, bool from_front_end, const std::string* chosen_path) {
  // Difficulty is 0 to 2. The front end must be open exactly when the call comes from it, because
  // that route loads the world through `s.shell`.
  if (s.validation != 0 || difficulty > 2 || (!from_front_end && s.shell != 0) || (from_front_end && s.shell == 0))
    return kRefused;
  if (s.status.stopped != 0 && !live_mission_end_stop(s.status)) {
    set_error(s, "A parada atual do motor precisa ser resolvida antes de continuar.");
    return kContractFailure;
  }
  // Which stage: the one a briefing chose, or the next one of a won stage.
  std::string legacy_path;
  // A chosen path skips the victory and pending input checks, which concern only going on from a
  // won stage.
  if (chosen_path != nullptr) {
    legacy_path = *chosen_path;
  } else {
    Outcome o;
    if (const int rc = read_outcome(s, o); rc != 0) return rc;
    // The campaign goes on by the legacy game's outcome, never by its texts.
    if (o.end.outcome != kOutcomeVictory || o.end.has_next == 0) {
      set_error(s, "Não há vitória com uma próxima fase disponível.");
      return kContractFailure;
    }
    if (s.engine.entrada_quantidade_pendente == nullptr) return kRefused;
    u32 pending = 0;
    if (const u32 rc = s.engine.entrada_quantidade_pendente(s.world, &pending); rc != OV_OK)
      return labelled(s, "Entradas da fase anterior", static_cast<int>(rc));
    if (pending != 0) {
      set_error(s, "Há entradas salvas pendentes na fase anterior.");
      return ov_common::as_int(ov_common::StatusCode::Busy);
    }
    if (const int rc = next_legacy_path(s, legacy_path); rc != 0) return rc;
  }
  std::string name;
  if (!stage_file_name(legacy_path, name)) {
    set_error(s, "Próxima fase: \"" + legacy_path + "\" names no stage file");
    return kRefused;
  }
  auto stage = native_files::read_whole(native_files::stage_folder(s), name.c_str());
  // The stage started again from its briefing: the file it was started from
  // stands in for the file its state names when the data folder lacks it.
  const std::string running(s.mission.data(), strnlen(s.mission.data(), s.mission.size()));
  const auto named_stage = ov_common::stage_names::parse(name);
  const auto running_stage = ov_common::stage_names::parse(running);
  if (stage.missing && from_front_end && chosen_path != nullptr && running != name && named_stage && running_stage &&
      named_stage->mission == running_stage->mission) {
    // Only the file name and its bytes change here. `legacy_path` still holds the path the
    // briefing chose, and that is what the engine receives. The mission numbers must agree, so a
    // file of another mission never stands in.
    name = running;
    stage = native_files::read_whole(native_files::stage_folder(s), name.c_str());
  }
  const auto monsters = native_files::read_whole(native_files::install_folder(s), "MONSTRE.INI");
  if (!stage.ok || !monsters.ok) {
    set_error(s, "Dados originais da próxima fase ausentes: " + name + " / MONSTRE.INI");
    return kFileFailure;
  }
  auto copy = fresh_copy(s, name, difficulty);
  if (copy == nullptr) {
    set_error(s, "Próxima fase · ABI 15: out of memory");
    return kFileFailure;
  }
  LiveSession& c = *copy;
  const auto* path_bytes = reinterpret_cast<const u8*>(legacy_path.data());
  const auto path_length = static_cast<u32>(legacy_path.size());
  const auto stage_length = static_cast<u32>(stage.bytes.size());
  const auto monsters_length = static_cast<u32>(monsters.bytes.size());
  u32 rc = OV_OK;
  if (!from_front_end) {
    if (s.engine.missao_continuar == nullptr) return failed(s, c, kRefused);
    rc =
        s.engine.missao_continuar(s.world, path_bytes, path_length, stage.bytes.data(), stage_length,
                                  monsters.bytes.data(), monsters_length, &s.frame_context, &c.world, &c.frame_context);
  } else {
    if (s.engine.shell_campaign_load_dificuldade == nullptr) return failed(s, c, kRefused);
    // The front end tracks its own pointer, so the stage starts with the cursor where the menu
    // left it and with no key held from the menu.
    c.cursor_x = s.shell_input.x;
    c.cursor_y = s.shell_input.y;
    c.key_states.fill(0);
    live_steps::settle_keys(c);
    // Words 0 and 1 of a frame context are the cursor. They are set in a local copy, so the
    // running session's context stays as it was if the load fails.
    OvFrameInput context = s.frame_context;
    context.words[0] = c.cursor_x;
    context.words[1] = c.cursor_y;
    rc = s.engine.shell_campaign_load_dificuldade(s.shell, s.shell_generation, path_bytes, path_length,
                                                  stage.bytes.data(), stage_length, monsters.bytes.data(),
                                                  monsters_length, &context, difficulty, &c.world, &c.frame_context);
    if (rc == OV_OK && s.menu_session != 0) {
      if (s.engine.execucao_definir == nullptr) return failed(s, c, kRefused);
      rc = s.engine.execucao_definir(c.world, kPlayPhase);
    }
  }
  if (rc != OV_OK) {
    // Reported on the copy, from which `failed` carries the text over to the running session
    // before it releases any world already made.
    live_steps::report_front_end(c, "Não foi possível continuar a campanha", rc);
    return failed(s, c, static_cast<int>(rc));
  }
  // The context the engine handed back settles the cursor, replacing whatever the copy had until
  // now.
  c.cursor_x = c.frame_context.words[0];
  c.cursor_y = c.frame_context.words[1];
  // The front end's load call was given the difficulty, while `missao_continuar` takes none, so it
  // is applied here, before the first advance. Difficulty 1 needs no call on this route.
  if (!from_front_end && difficulty != 1) {
    if (s.engine.aplicar_dificuldade == nullptr) return failed(s, c, kRefused);
    if (const u32 d = s.engine.aplicar_dificuldade(c.world, difficulty); d != OV_OK) {
      live_steps::report_front_end(c, "Dificuldade", d);
      return failed(s, c, static_cast<int>(d));
    }
  }
  // The world carries its legacy events; one with a contract is checked
  // against it. Either way it gets the event movie table.
  if (c.events_contract.size != 0) {
    if (const int e = load_events(c); e != 0) return failed(s, c, e);
  } else {
    // The result is not used: a stage whose movie table cannot be declared still starts.
    live_event_flc_declare(c);
  }
  if (const int r = new_renderer(c, nullptr); r != 0) return failed(s, c, r);
  // The stage's first advance: its load phase, first picture and
  // stage-start autosave.
  if (const int a = live_advance(&c, nullptr, nullptr); a != 0) return failed(s, c, a);
  // Nothing after this can fail, which matters because the old world and renderer are released
  // inside the swap and there is no way back.
  swap_in(s, std::move(copy));
  return 0;
}

}  // namespace live_steps

}  // namespace ov_bridge
