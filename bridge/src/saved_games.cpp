// Saved games and their view companions: the save job's capture on the
// session's thread, its durable commit, and the load that swaps a decoded
// game into the session.
#include "bridge/saved_games.hpp"

#include "bridge/event_movie_table.hpp"
#include "common/bytes.hpp"

#include "common/file_io.hpp"
#include "common/sha256.hpp"
#include "live_steps.hpp"
#include "native_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <string_view>

namespace ov_bridge {

namespace {

namespace file_io = ov_common::file_io;
namespace sha256 = ov_common::sha256;

constexpr int kNotNow = 16;
constexpr int kOldCompanion = 14;
constexpr int kTooLarge = 12;
constexpr int kTooSmall = 6;
constexpr u32 kFirstSaveBuffer = 4194304;
constexpr u64 kSavedGameLimit = 160u << 20;
constexpr std::size_t kCompanionNameLimit = 4096;
constexpr u32 kPauseMenu = 16;
constexpr u32 kNameOffset = kPresentationBytes;
constexpr u32 kCountOffset = kPresentationBytes - 4;

constexpr const char* kCompanionFailure =
    "Não foi possível ler ou gravar a apresentação da partida. Mantenha o arquivo .ovs e seu arquivo .view juntos.";

// The companions a load reads: magic, payload size, whether the name and
// difficulty follow, whether the cursor does.
struct Magic {
  const char* text;
  u32 payload;
  bool old_view;  // refused: made for the old HUD
  bool named;
  bool cursor;
};
constexpr Magic kMagics[] = {{"OVVIEW1\n", kPresentationBytes, true, false, false},
                             {"OVVIEW2\n", kPresentationBytes + 20, true, true, false},
                             {"OVVIEW3\n", kPresentationBytes + 20, false, true, false},
                             {"OVVIEW4\n", kCompanionPayloadBytes, false, true, true}};
constexpr const Magic& kCurrentMagic = kMagics[3];

void set_error(LiveSession& s, const std::string& text) { copy_text(s.error.data(), s.error.size(), text); }

int labelled(LiveSession& s, const char* label, int code) {
  return live_steps::report_front_end(s, label, static_cast<u32>(code));
}

void put_u32(u8* at, u32 v) {
  for (u32 i = 0; i < 4; ++i) at[i] = static_cast<u8>(v >> (8 * i));
}

// Whether a save is possible now; 0, or 16 with the reason.
int save_refusal(LiveSession& s) {
  if (s.validation != 0 || s.shell != 0 || s.status.stopped != 0 || s.status.phase_index < 0 ||
      s.expected_phase == live_steps::kGamePhase) {
    set_error(s, "Salve durante o jogo, entre quadros completos e antes de uma parada do motor.");
    return kNotNow;
  }
  if (s.input_count != 0) {
    set_error(s, "Há cliques ou teclas aguardando o próximo quadro. Continue o jogo e tente novamente.");
    return kNotNow;
  }
  if (s.button_held != 0) {
    set_error(s, "Solte o botão do mouse antes de salvar a partida.");
    return kNotNow;
  }
  return 0;
}

// The world's saved-game bytes, in at most three calls of a growing buffer.
int saved_game_bytes(LiveSession& s, bool autosave, std::vector<u8>& out) {
  if ((autosave && s.engine.autosalvar_bytes == nullptr) || (!autosave && s.engine.salvar_bytes == nullptr))
    return kRefused;
  u64 size = s.save_size_hint != 0 ? s.save_size_hint : kFirstSaveBuffer;
  for (int call = 1; call <= 3; ++call) {
    out.assign(static_cast<std::size_t>(size), 0);
    u32 needed = 0;
    const auto capacity = static_cast<u32>(out.size());
    const u32 rc = autosave ? s.engine.autosalvar_bytes(s.world, out.data(), capacity, &needed)
                            : s.engine.salvar_bytes(s.world, &s.frame_context, out.data(), capacity, &needed);
    if (rc == OV_OK) {
      out.resize(needed);
      return 0;
    }
    if (rc != OV_ERRO_BUFFER_PEQUENO) return static_cast<int>(rc);
    if (needed <= capacity) return kTooSmall;
    if (call == 3) return kTooLarge;
    size = u64{needed} + needed / 8 + 65536;
  }
  return kTooLarge;
}

// Steps of a capture: the saved game and the presentation into a new job.
int capture(LiveSession& s, const char* path, bool autosave, std::unique_ptr<SaveJob>& job) {
  if (s.play_presentation == 0) {
    set_error(s, "A apresentação histórica é somente para validação. Salve uma partida no modo Jogar.");
    return kNotNow;
  }
  if (std::strlen(path) >= kSavePathLimit) return labelled(s, "Caminho da partida", kRefused);
  if (!autosave) {
    u32 screen = 0;
    if (s.engine.missao_tela == nullptr) return kRefused;
    if (const u32 rc = s.engine.missao_tela(s.world, &screen); rc != OV_OK)
      return labelled(s, "Não foi possível preparar a apresentação da partida", static_cast<int>(rc));
    if (screen != kPauseMenu) {
      if (const int rc = live_draw_first_picture(s); rc != 0)
        return labelled(s, "Não foi possível preparar a apresentação da partida", rc);
    }
  }
  job.reset(new (std::nothrow) SaveJob{});
  if (job == nullptr) {
    set_error(s, kCompanionFailure);
    return kFileFailure;
  }
  job->path = path;
  if (const int rc = saved_game_bytes(s, autosave, job->game); rc != 0) {
    job.reset();
    return labelled(s, "Não foi possível preparar a partida", rc);
  }
  s.save_size_hint = u64{job->game.size()} + job->game.size() / 8 + 65536;
  job->game_sha = sha256::digest(job->game);
  std::vector<u8> presentation;
  u32 cursor_x = s.cursor_x, cursor_y = s.cursor_y;
  if (autosave) {
    // The engine has the stage's autosave, the bridge must have its picture.
    if (s.stage_presentation.size() != kPresentationBytes) {
      job.reset();
      set_error(s, "Não foi possível preparar a apresentação: the stage has no start picture");
      return kNotNow;
    }
    presentation = s.stage_presentation;
    cursor_x = s.phase_start_cursor[0];
    cursor_y = s.phase_start_cursor[1];
  } else if (const int rc = live_steps::capture_presentation(s, presentation); rc != 0) {
    job.reset();
    return labelled(s, "Não foi possível preparar a apresentação", rc);
  }
  job->payload.assign(kCompanionPayloadBytes, 0);
  std::memcpy(job->payload.data(), presentation.data(), kPresentationBytes);
  std::memcpy(job->payload.data() + kNameOffset, s.mission.data(), 15);
  put_u32(job->payload.data() + kNameOffset + 16, s.difficulty);
  put_u32(job->payload.data() + kNameOffset + 20, cursor_x);
  put_u32(job->payload.data() + kNameOffset + 24, cursor_y);
  const auto payload_sha = sha256::digest(job->payload);
  std::memcpy(job->header.data(), kCurrentMagic.text, 8);
  std::memcpy(job->header.data() + 8, job->game_sha.data(), 32);
  std::memcpy(job->header.data() + 40, payload_sha.data(), 32);
  s.error.fill('\0');
  return 0;
}

std::string hex(const std::array<u8, 32>& digest) {
  sha256::Digest d;
  std::copy(digest.begin(), digest.end(), d.begin());
  return sha256::hex(d);
}

// The companion a load reads, checked against the saved game's bytes.
struct Companion {
  const Magic* magic = nullptr;
  std::vector<u8> payload;
};

bool read_companion(const std::string& path, const std::array<u8, 32>& game_sha, Companion& out) {
  const std::string name = companion_path(path, game_sha);
  if (name.size() >= kCompanionNameLimit) return false;
  const auto file = file_io::read_regular(name, kCompanionHeaderBytes + kCompanionPayloadBytes);
  if (!file.ok() || file.bytes.size() < kCompanionHeaderBytes) return false;
  for (const Magic& m : kMagics)
    if (std::memcmp(file.bytes.data(), m.text, 8) == 0) out.magic = &m;
  if (out.magic == nullptr || file.bytes.size() != kCompanionHeaderBytes + out.magic->payload) return false;
  out.payload.assign(file.bytes.begin() + kCompanionHeaderBytes, file.bytes.end());
  const auto payload_sha = sha256::digest(out.payload);
  if (std::memcmp(file.bytes.data() + 8, game_sha.data(), 32) != 0 ||
      std::memcmp(file.bytes.data() + 40, payload_sha.data(), 32) != 0)
    return false;
  if (ov_common::le::u32_at(out.payload.data() + kCountOffset) > 255) return false;
  if (!out.magic->named) return true;
  const char* name_at = reinterpret_cast<const char*>(out.payload.data() + kNameOffset);
  const std::size_t length = strnlen(name_at, 16);
  if (length == 16 || (length != 11 && length != 12)) return false;
  const std::string mission(name_at, length);
  // A stage name, never a path.
  return mission_name_valid(mission.c_str()) && mission.compare(0, 5, "MONDE") == 0 &&
         mission.compare(length - 4, 4, ".ETA") == 0 &&
         ov_common::le::u32_at(out.payload.data() + kNameOffset + 16) <= 2;
}

}  // namespace

std::string companion_path(const std::string& path, const std::array<u8, 32>& game_sha) {
  return path + "." + hex(game_sha) + ".view";
}

int live_save_begin(LiveSession* s, const char* path, SaveJob** job) {
  if (job != nullptr) *job = nullptr;
  if (s == nullptr || path == nullptr || job == nullptr) return kRefused;
  if (const int rc = save_refusal(*s); rc != 0) return rc;
  std::unique_ptr<SaveJob> made;
  if (const int rc = capture(*s, path, false, made); rc != 0) return rc;
  *job = made.release();
  return 0;
}

// Removes the temporary files of `path`'s companions that killed saves left
// behind. A companion's name changes with its game, so the durable write,
// which clears only what was left under the name it writes, never meets a
// killed save's companion once the next save is another game. A name long
// enough that the temporary file name had to be shortened is not recognised.
void remove_stale_companions(const std::string& path) {
  std::string folder;
  std::string file_name;
  if (!file_io::split(path, folder, file_name)) return;
  const std::string prefix = file_name + ".";
  const std::size_t length = prefix.size() + 64 + 5;  // "<name>.<digest>.view"
  std::set<std::string> companions;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= length || entry.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string companion = entry.substr(0, length);
    const auto digits = std::string_view(companion).substr(prefix.size(), 64);
    if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        companion.compare(prefix.size() + 64, 5, ".view") != 0)
      continue;
    if (file_io::temporary_owner(entry, companion) != 0) companions.insert(companion);
  }
  for (const std::string& companion : companions) file_io::remove_stale(folder, companion);
}

int live_save_commit(SaveJob* job) {
  if (job == nullptr) return kRefused;
  job->error.clear();
  // The saved game already at the path, whose companion goes once replaced.
  const auto previous = file_io::read_regular(job->path, kSavedGameLimit);
  const std::string companion = companion_path(job->path, job->game_sha);
  std::vector<u8> bytes(job->header.begin(), job->header.end());
  bytes.insert(bytes.end(), job->payload.begin(), job->payload.end());
  if (companion.size() >= kCompanionNameLimit || file_io::write(companion, bytes) != 0) {
    job->error = kCompanionFailure;
    return kFileFailure;
  }
  if (const int e = file_io::write(job->path, job->game); e != 0) {
    job->error = "Não foi possível salvar · " + job->path + ": " + std::strerror(e != 0 ? e : EIO) +
                 ". A partida salva anterior foi mantida.";
    return kFileFailure;
  }
  if (previous.ok()) {
    const auto old = sha256::digest(previous.bytes);
    std::array<u8, 32> old_sha{};
    std::copy(old.begin(), old.end(), old_sha.begin());
    if (old_sha != job->game_sha) std::remove(companion_path(job->path, old_sha).c_str());
  }
  remove_stale_companions(job->path);
  return 0;
}

std::size_t live_save_job_error(const SaveJob* job, char* buffer, std::size_t size) {
  if (job == nullptr) return 0;
  copy_text(buffer, size, job->error);
  return job->error.size();
}

void live_save_job_free(SaveJob* job) { delete job; }

int live_save(LiveSession* s, const char* path) {
  SaveJob* job = nullptr;
  if (const int rc = live_save_begin(s, path, &job); rc != 0) return rc;
  const int rc = live_save_commit(job);
  if (rc != 0) set_error(*s, job->error);
  live_save_job_free(job);
  return rc;
}

int live_autosave(LiveSession* s, const char* path) {
  if (s == nullptr || path == nullptr) return kRefused;
  std::unique_ptr<SaveJob> job;
  if (const int rc = capture(*s, path, true, job); rc != 0) return rc;
  const int rc = live_save_commit(job.get());
  if (rc != 0) set_error(*s, job->error);
  return rc;
}

namespace {

int save_slot(LiveSession* s, const char* path, int* result, SaveJob** job_out) {
  if (job_out != nullptr) *job_out = nullptr;
  if (s == nullptr || path == nullptr || result == nullptr || s->shell == 0 ||
      s->pause_presentation.size() != kPresentationBytes)
    return kRefused;
  // The save shows the picture the game was paused on.
  std::vector<u8> surface;
  try {
    surface.assign(s->surface.begin(), s->surface.end());
  } catch (const std::bad_alloc&) {
    return labelled(*s, "Salvar pela lista original", kFileFailure);
  }
  const auto palette = s->palette;
  std::memcpy(s->surface.data(), s->pause_presentation.data(), kSurfaceBytes);
  s->palette = s->pause_palette;
  std::unique_ptr<SaveJob> job;
  *result = capture(*s, path, false, job);
  if (*result == 0 && job_out == nullptr) {
    *result = live_save_commit(job.get());
    if (*result != 0) set_error(*s, job->error);
    job.reset();
  }
  const std::string save_error(s->error.data(), strnlen(s->error.data(), s->error.size()));
  const int rc = live_steps::resume_paused(*s);
  if (rc != 0) {
    std::memcpy(s->surface.data(), surface.data(), kSurfaceBytes);
    s->palette = palette;
    return rc;
  }
  if (*result != 0) set_error(*s, save_error);
  if (job_out != nullptr) *job_out = job.release();
  return 0;
}

}  // namespace

int live_shell_save_slot(LiveSession* s, const char* path, int* result) { return save_slot(s, path, result, nullptr); }

int live_shell_save_slot_begin(LiveSession* s, const char* path, int* result, SaveJob** job) {
  if (job == nullptr) return kRefused;
  return save_slot(s, path, result, job);
}

std::size_t live_save_error(const LiveSession* s, char* buffer, std::size_t size) {
  if (s == nullptr) return 0;
  const std::size_t length = strnlen(s->error.data(), s->error.size());
  copy_text(buffer, size, std::string(s->error.data(), length));
  return length;
}

namespace {

// A fixed-size engine text, up to its first zero byte.
template <std::size_t N>
std::string bounded(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

// The loaded world's first picture into `surface` and `palette`: the saved
// picture with the game palette at the pause menu, else drawn.
int loaded_picture(LiveSession& s, u64 generation, const Companion& c, std::vector<u8>& surface,
                   std::array<u8, kPaletteBytes>& palette) {
  u32 screen = 0;
  if (const u32 rc = s.engine.missao_tela(s.world, &screen); rc != OV_OK) return static_cast<int>(rc);
  if (screen == kPauseMenu) {
    surface.assign(c.payload.begin(), c.payload.begin() + kSurfaceBytes);
    if (s.legacy_data != 0) return static_cast<int>(s.engine.mundo_paleta_jogo(s.world, palette.data(), kPaletteBytes));
    const auto file = native_files::read_whole(s.data_dir, "palette.bin");
    if (!file.ok || file.bytes.size() != kPaletteBytes) return kFileFailure;
    std::memcpy(palette.data(), file.bytes.data(), kPaletteBytes);
    return 0;
  }
  surface.assign(kSurfaceBytes, 0);
  OvRenderResult result{};
  if (const u32 rc = s.engine.render_quadro(s.renderer, generation, 1, surface.data(), kSurfaceBytes, palette.data(),
                                            kPaletteBytes, &result);
      rc != OV_OK)
    return static_cast<int>(rc);
  if (result.status != OV_OK || result.disposition == 2) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%08x", result.stop_address);
    set_error(s, "Renderização da partida: " + bounded(result.stop_routine) + " at " + address + ": " +
                     bounded(result.stop_detail));
    return -kContractFailure;
  }
  return 0;
}

}  // namespace

int live_load(LiveSession* s, const char* path) {
  if (s == nullptr || path == nullptr) return kRefused;
  if (s->validation != 0) {
    set_error(*s, "Carregue partidas no modo Jogar.");
    return kNotNow;
  }
  for (const void* slot :
       {reinterpret_cast<const void*>(s->engine.carregar_bytes), reinterpret_cast<const void*>(s->engine.execucao_modo),
        reinterpret_cast<const void*>(s->engine.render_geracao), reinterpret_cast<const void*>(s->engine.render_quadro),
        reinterpret_cast<const void*>(s->engine.missao_tela), reinterpret_cast<const void*>(s->engine.liberar_mundo)})
    if (slot == nullptr) return kRefused;
  // The saved game is read once: its digest names the companion and its
  // bytes are what the engine decodes.
  const auto game = file_io::read_regular(path, kSavedGameLimit);
  Companion companion;
  std::array<u8, 32> game_sha{};
  if (game.ok()) {
    const auto d = sha256::digest(game.bytes);
    std::copy(d.begin(), d.end(), game_sha.begin());
  }
  if (!game.ok() || !read_companion(path, game_sha, companion)) {
    set_error(*s, kCompanionFailure);
    return kFileFailure;
  }
  if (companion.magic->old_view) {
    set_error(*s,
              "Esta apresentação usa o HUD antigo (OVVIEW1/2). Abra a partida na versão que a salvou; os arquivos "
              "foram preservados.");
    return kOldCompanion;
  }
  u64 world = 0;
  OvFrameInput context{};
  if (const u32 rc = s->engine.carregar_bytes(game.bytes.data(), static_cast<u32>(game.bytes.size()), &world, &context);
      rc != OV_OK)
    return labelled(*s, "Não foi possível carregar", static_cast<int>(rc));
  u32 mode = 0;
  u64 generation = 0;
  u32 phase = 0, counter = 0;
  if (s->engine.execucao_modo(world, &mode) != OV_OK || mode != 1 ||
      s->engine.render_geracao(world, &generation, &phase, &counter) != OV_OK || (phase != 1 && phase != 3)) {
    s->engine.liberar_mundo(world);
    set_error(*s, "A partida precisa estar no modo Jogar e em um quadro completo.");
    return kNotNow;
  }
  // The new world tried in the session; on a failure the old one is back.
  const u64 old_world = s->world, old_renderer = s->renderer, old_movies = s->event_movies_world;
  s->world = world;
  s->renderer = 0;
  int rc = 0;
  if (s->events_contract.size != 0 && s->engine.eventos_reassociar != nullptr)
    rc = static_cast<int>(s->engine.eventos_reassociar(world, &s->events_contract));
  if (rc == 0) live_event_flc_declare(*s);
  if (rc == 0) rc = live_steps::new_renderer(*s, &companion.payload);
  std::vector<u8> surface;
  std::array<u8, kPaletteBytes> palette{};
  if (rc == 0) rc = loaded_picture(*s, generation, companion, surface, palette);
  if (rc != 0) {
    if (s->renderer != 0) s->engine.render_liberar(s->renderer);
    s->engine.liberar_mundo(world);
    s->world = old_world;
    s->renderer = old_renderer;
    s->event_movies_world = old_movies;
    if (rc < 0) return -rc;
    return labelled(*s, "Não foi possível preparar a partida", rc);
  }
  // The swap: the loaded game replaces the running one.
  if (s->shell != 0 && s->engine.shell_free != nullptr) s->engine.shell_free(s->shell);
  s->shell = 0;
  s->shell_mode = 0;
  s->shell_event = OvShellEvent{};
  s->frame_context = context;
  s->play = 1;
  const char* name_at = reinterpret_cast<const char*>(companion.payload.data() + kNameOffset);
  s->mission.fill('\0');
  std::memcpy(s->mission.data(), name_at, strnlen(name_at, 15));
  s->difficulty = ov_common::le::u32_at(companion.payload.data() + kNameOffset + 16);
  s->play_presentation = 1;
  std::memcpy(s->surface.data(), surface.data(), kSurfaceBytes);
  s->palette = palette;
  s->status = LiveStatus{};
  s->status.counter = counter;
  s->status.frames = counter;
  s->status.generation = generation;
  s->status.phase_index = static_cast<i32>(2 * s->status.frames);
  s->input_count = 0;
  s->expected_phase = live_steps::kInputPhase;
  s->key_states.fill(0);
  if (companion.magic->cursor) {
    s->cursor_x = ov_common::le::u32_at(companion.payload.data() + kNameOffset + 20);
    s->cursor_y = ov_common::le::u32_at(companion.payload.data() + kNameOffset + 24);
  } else {
    s->cursor_x = context.words[0];
    s->cursor_y = context.words[1];
  }
  s->last_due_frame = s->human_events = s->last_press_due_frame = 0;
  s->button_held = 0;
  s->sound_count = 0;
  s->sound_dropped = s->sound_failed = 0;
  if (old_renderer != 0) s->engine.render_liberar(old_renderer);
  if (old_world != 0) s->engine.liberar_mundo(old_world);
  s->menu_session = 0;
  s->shell_stage = 0;
  s->pause_presentation.clear();
  s->stage_presentation.clear();
  s->error.fill('\0');
  return 0;
}

}  // namespace ov_bridge
