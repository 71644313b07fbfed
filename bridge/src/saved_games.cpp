// Saved games and their view companions: the save job's capture on the
// session's thread, its durable commit, and the load that swaps a decoded
// game into the session.
#include "bridge/saved_games.hpp"

#include "bridge/event_movie_table.hpp"
#include "common/bytes.hpp"

#include "common/file_io.hpp"
#include "common/front_end_screens.hpp"
#include "common/player_words.hpp"
#include "common/sha256.hpp"
#include "common/status_codes.hpp"
#include "live_steps.hpp"
#include "native_files.hpp"
#include "world_memory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace ov_bridge {

namespace {

namespace file_io = ov_common::file_io;
namespace player_words = ov_common::player_words;
namespace sha256 = ov_common::sha256;

using ov_common::as_int;
using ov_common::StatusCode;

// The save folder another program holds; a companion of an older kind; a
// saved game that outgrew every buffer; a buffer the engine found too small.
constexpr int kFolderHeld = as_int(StatusCode::FolderHeld);
constexpr int kOldCompanion = as_int(StatusCode::SaveVersion);
constexpr int kTooLarge = as_int(StatusCode::SaveInvalid);
constexpr int kTooSmall = as_int(StatusCode::BufferTooSmall);
constexpr u32 kFirstSaveBuffer = 4194304;
constexpr u64 kSavedGameLimit = 160u << 20;
constexpr std::size_t kCompanionNameLimit = 4096;
constexpr u32 kNameOffset = kPresentationBytes;
constexpr u32 kCountOffset = kPresentationBytes - 4;

constexpr const char* kCompanionFailure =
    "Não foi possível ler ou gravar a apresentação da partida. Mantenha o arquivo .ovs e seu arquivo .view juntos.";
// What a companion's name adds to its saved game's: a dot, 64 hex digits, ".view".
constexpr std::size_t kCompanionSuffixBytes = 1 + 64 + 5;

// The companion's failure with the file and what is wrong: "<text> · <file>: <what>".
std::string companion_failure(const std::string& detail) { return std::string(kCompanionFailure) + " · " + detail; }

// A save that could not write `path`: the cause first ("Não há espaço livre
// no disco"), then what it means and the file.
std::string save_write_failure(const std::string& path, int error) {
  return player_words::sentence_start(player_words::write_cause(error)) + ": a partida não foi salva · " + path +
         ". A partida salva anterior foi mantida.";
}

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

using live_steps::set_error;

// Why no game may be saved at `path`, before anything is written: no file
// name, a name whose companion's name would pass the system's limit, or
// something other than a regular file standing at the name. Empty when the
// save may go ahead.
std::string save_path_refusal(const std::string& path) {
  // The cause first, then what it means and the file.
  const auto failed = [&path](const std::string& cause) {
    return player_words::sentence_start(cause) + ": a partida não foi salva · " + path +
           ". A partida salva anterior foi mantida.";
  };
  std::string folder;
  std::string file_name;
  if (!file_io::split(path, folder, file_name)) return failed(player_words::write_cause(EINVAL));
  if (file_name.size() + kCompanionSuffixBytes > file_io::kNameMax)
    return failed("o nome do arquivo tem " + std::to_string(file_name.size()) +
                  " bytes e o do seu arquivo de apresentação passaria de " + std::to_string(file_io::kNameMax) +
                  " bytes (o nome de uma partida salva tem no máximo " +
                  std::to_string(file_io::kNameMax - kCompanionSuffixBytes) + " bytes)");
  // The folder must be one this process may write into.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return failed("não foi possível chegar à pasta " + folder + " (" + player_words::system_error(errno) + ")");
  if (!S_ISDIR(st.st_mode))
    return failed(folder + " é " +
                  (file_io::not_regular(st.st_mode).empty()
                       ? std::string("um arquivo")
                       : player_words::not_regular(file_io::not_regular(st.st_mode))) +
                  ", não uma pasta");
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return failed("a pasta " + folder + " não aceita gravação (" + player_words::system_error(errno) + ")");
  if (const int refused = file_io::replaceable(path); refused != 0 && refused != ENOENT)
    return failed(player_words::write_cause(refused) + "; nada foi gravado");
  return {};
}

int labelled(LiveSession& s, const char* label, int code) {
  return live_steps::report_front_end(s, label, static_cast<u32>(code));
}

// Why the engine could not read a file as a saved game, for the codes that
// say the file is at fault; none for the others.
const char* unreadable_save(u32 code) {
  switch (code) {
    case OV_ERRO_SALVO_INVALIDO:
      return "o arquivo está danificado ou incompleto, ou não é uma partida salva";
    case OV_ERRO_SALVO_SOMA:
      return "o arquivo está danificado: seu conteúdo não confere com a soma de verificação gravada nele";
    case OV_ERRO_SALVO_VERSAO:
      return "o arquivo não está no formato de partida salva desta versão do jogo (é de outra versão, ou está "
             "danificado)";
    default:
      return nullptr;
  }
}

void put_u32(u8* at, u32 v) {
  for (u32 i = 0; i < 4; ++i) at[i] = static_cast<u8>(v >> (8 * i));
}

// Whether a save is possible now; 0, or 16 with the reason.
int save_refusal(LiveSession& s) {
  if (s.validation != 0 || s.shell != 0 || s.status.stopped != 0 || s.status.phase_index < 0 ||
      s.expected_phase == live_steps::kGamePhase) {
    set_error(s, "Salve durante o jogo, entre quadros completos e antes de uma parada do motor.");
    return as_int(StatusCode::Busy);
  }
  if (s.input_count != 0) {
    set_error(s, "Há cliques ou teclas aguardando o próximo quadro. Continue o jogo e tente novamente.");
    return as_int(StatusCode::Busy);
  }
  if (s.button_held != 0) {
    set_error(s, "Solte o botão do mouse antes de salvar a partida.");
    return as_int(StatusCode::Busy);
  }
  return 0;
}

// Which bytes of the world a save takes.
enum class Taken { stage_autosave, saved_game, unpacked_game };

// The world's saved-game bytes, in at most three calls of a growing buffer.
int saved_game_bytes(LiveSession& s, Taken taken, std::vector<u8>& out) {
  if ((taken == Taken::stage_autosave && s.engine.autosalvar_bytes == nullptr) ||
      (taken == Taken::saved_game && s.engine.salvar_bytes == nullptr) ||
      (taken == Taken::unpacked_game && s.engine.salvar_desempacotado == nullptr))
    return kRefused;
  u64& hint = taken == Taken::unpacked_game ? s.unpacked_size_hint : s.save_size_hint;
  u64 size = hint != 0 ? hint : kFirstSaveBuffer;
  for (int call = 1; call <= 3; ++call) {
    // A buffer kept from an earlier save is written over, not cleared first.
    if (out.size() < size) out.resize(static_cast<std::size_t>(size));
    u32 needed = 0;
    const auto capacity = static_cast<u32>(out.size());
    u32 rc = OV_OK;
    switch (taken) {
      case Taken::stage_autosave:
        rc = s.engine.autosalvar_bytes(s.world, out.data(), capacity, &needed);
        break;
      case Taken::saved_game:
        rc = s.engine.salvar_bytes(s.world, &s.frame_context, out.data(), capacity, &needed);
        break;
      case Taken::unpacked_game:
        rc = s.engine.salvar_desempacotado(s.world, &s.frame_context, out.data(), capacity, &needed);
        break;
    }
    if (rc == OV_OK) {
      out.resize(needed);
      hint = u64{needed} + needed / 8 + 65536;
      return 0;
    }
    if (rc != OV_ERRO_BUFFER_PEQUENO) return static_cast<int>(rc);
    if (needed <= capacity) return kTooSmall;
    if (call == 3) return kTooLarge;
    size = u64{needed} + needed / 8 + 65536;
  }
  return kTooLarge;
}

// What a capture leaves to the commit: the packing of an unpacked game, then
// the saved game's and the payload's digests and the companion's header.
// 0, or 15 with the reason in the job's error text.
int finish(SaveJob& job) {
  if (job.pack != nullptr && !job.unpacked.empty()) {
    const u64 length = job.unpacked.size();
    if (length > std::numeric_limits<u32>::max()) {
      job.error = "Não foi possível preparar a partida: " + std::to_string(length) + " bytes; nothing written.";
      return kFileFailure;
    }
    job.game.assign(static_cast<std::size_t>(length + length / 128 + 64), 0);
    u32 needed = 0;
    const u32 rc = job.pack(job.unpacked.data(), static_cast<u32>(length), job.game.data(),
                            static_cast<u32>(job.game.size()), &needed);
    if (rc != OV_OK) {
      job.game.clear();
      job.error = "Não foi possível preparar a partida (código " + std::to_string(rc) +
                  "); nothing written. A partida salva anterior foi mantida.";
      return kFileFailure;
    }
    job.game.resize(needed);
    if (job.spare != nullptr) job.spare->give_back(std::move(job.unpacked));
    job.unpacked = {};
  }
  if (!job.digests_pending) return 0;
  job.game_sha = sha256::digest(job.game);
  const auto payload_sha = sha256::digest(job.payload);
  std::memcpy(job.header.data(), kCurrentMagic.text, 8);
  std::memcpy(job.header.data() + 8, job.game_sha.data(), 32);
  std::memcpy(job.header.data() + 40, payload_sha.data(), 32);
  job.digests_pending = false;
  return 0;
}

// Steps of a capture: the saved game and the presentation into a new job.
int capture(LiveSession& s, const char* path, bool autosave, std::unique_ptr<SaveJob>& job) {
  if (s.play_presentation == 0) {
    set_error(s, "A apresentação histórica é somente para validação. Salve uma partida no modo Jogar.");
    return as_int(StatusCode::Busy);
  }
  if (std::strlen(path) >= kSavePathLimit) return labelled(s, "Caminho da partida", kRefused);
  if (const std::string refused = save_path_refusal(path); !refused.empty()) {
    set_error(s, refused);
    return kFileFailure;
  }
  if (!autosave) {
    u32 screen = 0;
    if (s.engine.missao_tela == nullptr) return kRefused;
    if (const u32 rc = s.engine.missao_tela(s.world, &screen); rc != OV_OK)
      return labelled(s, "Não foi possível preparar a apresentação da partida", static_cast<int>(rc));
    if (screen != ov_common::FrontEndScreen::PauseMenu) {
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
  // A running game is taken unpacked when the engine can pack it elsewhere.
  const bool unpacked = !autosave && s.engine.salvar_desempacotado != nullptr && s.engine.salvar_empacotar != nullptr;
  const Taken taken = autosave ? Taken::stage_autosave : unpacked ? Taken::unpacked_game : Taken::saved_game;
  if (unpacked) {
    if (s.spare_save_buffers == nullptr) s.spare_save_buffers = std::make_shared<SpareSaveBuffers>();
    job->spare = s.spare_save_buffers;
    job->unpacked = job->spare->take();
  }
  if (const int rc = saved_game_bytes(s, taken, unpacked ? job->unpacked : job->game); rc != 0) {
    job.reset();
    return labelled(s, "Não foi possível preparar a partida", rc);
  }
  if (unpacked) job->pack = s.engine.salvar_empacotar;
  std::vector<u8> presentation;
  u32 cursor_x = s.cursor_x, cursor_y = s.cursor_y;
  if (autosave) {
    // The engine has the stage's autosave, the bridge must have its picture.
    if (s.stage_presentation.size() != kPresentationBytes) {
      job.reset();
      set_error(s, "Não foi possível preparar a apresentação: a fase não tem imagem inicial");
      return as_int(StatusCode::Busy);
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
  job->digests_pending = true;
  // A stage-start autosave is committed at once: no reason to wait.
  if (job->pack == nullptr) finish(*job);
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

// What is wrong with the companion of the saved game at `path` with digest
// `game_sha`, in words naming the file; empty when it may be loaded. The
// stage it names is checked against the loaded world later (stage_of).
std::string read_companion(const std::string& path, const std::array<u8, 32>& game_sha, Companion& out) {
  const std::string name = companion_path(path, game_sha);
  if (name.size() >= kCompanionNameLimit) return name + ": " + player_words::system_error(ENAMETOOLONG);
  const u64 limit = kCompanionHeaderBytes + kCompanionPayloadBytes;
  const auto file = file_io::read_regular(name, limit);
  if (!file.ok()) return player_words::read_error(name, file, limit);
  const auto wrong = [&name](const std::string& what) { return name + ": " + what; };
  if (file.bytes.size() < kCompanionHeaderBytes)
    return wrong(std::to_string(file.bytes.size()) + " bytes, menos que o cabeçalho de um arquivo de apresentação");
  for (const Magic& m : kMagics)
    if (std::memcmp(file.bytes.data(), m.text, 8) == 0) out.magic = &m;
  if (out.magic == nullptr) return wrong("não é um arquivo de apresentação (falta a marca OVVIEW)");
  if (file.bytes.size() != kCompanionHeaderBytes + out.magic->payload)
    return wrong(std::to_string(file.bytes.size()) + " bytes; um arquivo de apresentação deste tipo tem " +
                 std::to_string(kCompanionHeaderBytes + out.magic->payload));
  out.payload.assign(file.bytes.begin() + kCompanionHeaderBytes, file.bytes.end());
  const auto payload_sha = sha256::digest(out.payload);
  if (std::memcmp(file.bytes.data() + 8, game_sha.data(), 32) != 0)
    return wrong("feito para outra partida salva (o resumo SHA-256 não confere)");
  if (std::memcmp(file.bytes.data() + 40, payload_sha.data(), 32) != 0)
    return wrong("danificado (o conteúdo não confere com o seu resumo SHA-256)");
  if (const u32 count = ov_common::le::u32_at(out.payload.data() + kCountOffset); count > 255)
    return wrong("o cache de terreno da imagem conta " + std::to_string(count) + " entradas, acima de 255");
  if (!out.magic->named) return {};
  const char* name_at = reinterpret_cast<const char*>(out.payload.data() + kNameOffset);
  const std::size_t length = strnlen(name_at, 16);
  const std::string mission(name_at, length);
  // A stage name, never a path.
  if (length == 16 || (length != 11 && length != 12) || !mission_name_valid(mission.c_str()) ||
      mission.compare(0, 5, "MONDE") != 0 || mission.compare(length - 4, 4, ".ETA") != 0 || mission[5] < '0' ||
      mission[5] > '9' || mission[6] < '0' || mission[6] > '9')
    return wrong("não nomeia um arquivo de fase");
  if (const u32 difficulty = ov_common::le::u32_at(out.payload.data() + kNameOffset + 16); difficulty > 2)
    return wrong("dificuldade " + std::to_string(difficulty) + ", não 0, 1 ou 2");
  if (!out.magic->cursor) return {};
  const u32 x = ov_common::le::u32_at(out.payload.data() + kNameOffset + 20);
  const u32 y = ov_common::le::u32_at(out.payload.data() + kNameOffset + 24);
  if (x >= kSurfaceWidth || y >= kSurfaceHeight)
    return wrong("o cursor em (" + std::to_string(x) + ", " + std::to_string(y) + ") fica fora da imagem de " +
                 std::to_string(kSurfaceWidth) + " x " + std::to_string(kSurfaceHeight));
  return {};
}

// The stage number of the companion's stage name ("MONDE03.ETA": 3).
u32 companion_stage(const Companion& c) {
  const u8* name = c.payload.data() + kNameOffset;
  return static_cast<u32>(name[5] - '0') * 10 + static_cast<u32>(name[6] - '0');
}

// The stage number the loaded world holds: 0 with `stage` set, or a code.
int stage_of(const LiveSession& s, u64 world, u32& stage) {
  std::vector<u8> image;
  if (const int rc = world_memory::project(s.engine, world, image); rc != 0) return rc;
  const u8* at = nullptr;
  if (const int rc = world_memory::find(image, world_memory::kStageNumber, 1, at); rc != 0) return rc;
  stage = *at;
  return 0;
}

}  // namespace

std::vector<u8> SpareSaveBuffers::take() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (spare_.empty()) return {};
  std::vector<u8> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void SpareSaveBuffers::give_back(std::vector<u8> buffer) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (spare_.size() < 2) spare_.push_back(std::move(buffer));
}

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

namespace {

// The saved game a companion's name names: "<game>.<64 lower-case hex
// digits>.view" gives the game's file name and the digest's digits; false
// for any other name.
bool companion_name(std::string_view entry, std::string_view& game, std::string_view& digits) {
  if (entry.size() <= kCompanionSuffixBytes || !entry.ends_with(".view")) return false;
  game = entry.substr(0, entry.size() - kCompanionSuffixBytes);
  digits = entry.substr(game.size() + 1, 64);
  return entry[game.size()] == '.' && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The digests of saved games a save hashed, by path: a file the folder still
// holds unchanged (the same node, size and change time) is not read again.
struct KnownDigest {
  dev_t device = 0;
  ino_t node = 0;
  off_t size = 0;
  timespec changed{};
  std::array<u8, 32> digest{};
};
std::mutex known_digests_lock;
std::map<std::string, KnownDigest> known_digests;
constexpr std::size_t kKnownDigests = 64;

bool unchanged(const KnownDigest& k, const struct stat& st) {
  return k.device == st.st_dev && k.node == st.st_ino && k.size == st.st_size &&
         k.changed.tv_sec == st.st_ctim.tv_sec && k.changed.tv_nsec == st.st_ctim.tv_nsec;
}

// The SHA-256 of the regular file `name` in the open folder `folder_fd`
// (named `folder`), reached without following a link; false when it is no
// regular file or cannot be read whole within the saved games' limit.
bool digest_in(int folder_fd, const std::string& folder, const std::string& name, std::array<u8, 32>& digest) {
  const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<u64>(st.st_size) <= kSavedGameLimit;
  const std::string key = folder + "/" + name;
  if (ok) {
    const std::lock_guard<std::mutex> hold(known_digests_lock);
    if (const auto known = known_digests.find(key); known != known_digests.end() && unchanged(known->second, st)) {
      digest = known->second.digest;
      ::close(fd);
      return true;
    }
  }
  sha256::Hasher hasher;
  u64 total = 0;
  std::vector<u8> buffer(std::size_t{1} << 16);
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    total += static_cast<u64>(n);
    ok = total <= kSavedGameLimit;
    hasher.update(std::span<const u8>(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  if (!ok) return false;
  const sha256::Digest d = hasher.finish();
  std::copy(d.begin(), d.end(), digest.begin());
  const std::lock_guard<std::mutex> hold(known_digests_lock);
  if (known_digests.size() >= kKnownDigests) known_digests.clear();
  known_digests[key] = KnownDigest{st.st_dev, st.st_ino, st.st_size, st.st_ctim, digest};
  return true;
}

// Removes the companions that belong to no saved game of the held folder: a
// save killed after writing its companion and before its game took the name
// leaves a whole companion naming a game that never came. Only regular files
// named as companions of this save's file or of a saved game (".ovs") are
// looked at, and one goes only when its game is gone from the folder or is a
// regular file of another digest. A companion whose game cannot be looked at
// (a link, a folder, a file that cannot be read) stays, as does every file
// of another name or kind. The save's own game has `own_sha`.
void remove_orphan_companions(const file_io::FolderHold& held, const std::string& folder, const std::string& own_name,
                              const std::array<u8, 32>& own_sha) {
  const int folder_fd = ::dup(held.descriptor());
  if (folder_fd < 0) return;
  DIR* dir = ::fdopendir(folder_fd);
  if (dir == nullptr) {
    ::close(folder_fd);
    return;
  }
  ::rewinddir(dir);
  // The companions of each game, by the game's file name.
  std::map<std::string, std::vector<std::string>, std::less<>> companions;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry(e->d_name);
    std::string_view game;
    std::string_view digits;
    if (!companion_name(entry, game, digits) || (game != own_name && !game.ends_with(".ovs"))) continue;
    struct stat st {};
    if (::fstatat(folder_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    companions[std::string(game)].emplace_back(entry);
  }
  for (const auto& [game, names] : companions) {
    std::optional<std::string> own;  // the digits of the game's companion; none once the game is gone
    if (game == own_name) {
      own = hex(own_sha);
    } else if (struct stat st{}; ::fstatat(folder_fd, game.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) continue;
    } else {
      std::array<u8, 32> digest{};
      if (!S_ISREG(st.st_mode) || !digest_in(folder_fd, folder, game, digest)) continue;
      own = hex(digest);
    }
    for (const std::string& name : names)
      if (!own || name.compare(game.size() + 1, 64, *own) != 0) (void)::unlinkat(folder_fd, name.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

int live_save_commit(SaveJob* job) {
  if (job == nullptr) return kRefused;
  job->error.clear();
  if (const int rc = finish(*job); rc != 0) return rc;
  // The save folder is held from the look at the saved game there to the
  // removal of its old companion, so that a save of another program into
  // the same folder never reads the same previous game: each removes the
  // companion of the game it replaced, and none is left behind. The folder
  // held is the one the path leads to, through links too, so a program that
  // names it through a link takes turns with one that names it directly. A
  // folder that cannot be held (one that is missing is refused below) is
  // written as it is. The commit never waits for the folder: while another
  // program holds it, nothing is written and the job may be committed again.
  std::string folder;
  std::string file_name;
  std::optional<file_io::FolderHold> held;
  if (file_io::split(job->path, folder, file_name)) {
    int error = 0;
    held = file_io::FolderHold::take(folder, file_io::FolderHold::Wait::no, &error);
    if (!held && error == EWOULDBLOCK) {
      job->error = "A pasta de partidas " + folder +
                   " está ocupada por outro programa; nada foi gravado. A partida salva anterior foi mantida.";
      return kFolderHeld;
    }
  }
  // The saved game already at the path, whose companion goes once replaced.
  const auto previous = file_io::read_regular(job->path, kSavedGameLimit);
  const std::string companion = companion_path(job->path, job->game_sha);
  std::vector<u8> bytes(job->header.begin(), job->header.end());
  bytes.insert(bytes.end(), job->payload.begin(), job->payload.end());
  if (companion.size() >= kCompanionNameLimit) {
    job->error = save_write_failure(companion, ENAMETOOLONG);
    return kFileFailure;
  }
  if (const std::string refused = save_path_refusal(job->path); !refused.empty()) {
    job->error = refused;
    return kFileFailure;
  }
  if (const int e = file_io::write(companion, bytes); e != 0) {
    job->error = save_write_failure(companion, e);
    return kFileFailure;
  }
  if (const int e = file_io::write(job->path, job->game); e != 0) {
    job->error = save_write_failure(job->path, e);
    return kFileFailure;
  }
  if (previous.ok()) {
    const auto old = sha256::digest(previous.bytes);
    std::array<u8, 32> old_sha{};
    std::copy(old.begin(), old.end(), old_sha.begin());
    if (old_sha != job->game_sha) std::remove(companion_path(job->path, old_sha).c_str());
  }
  remove_stale_companions(job->path);
  // What killed saves left whole: only while the folder is held, when no
  // other save stands between its companion and its game.
  if (held) remove_orphan_companions(*held, folder, file_name, job->game_sha);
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

int live_autosave_begin(LiveSession* s, const char* path, SaveJob** job) {
  if (job != nullptr) *job = nullptr;
  if (s == nullptr || path == nullptr || job == nullptr) return kRefused;
  std::unique_ptr<SaveJob> made;
  if (const int rc = capture(*s, path, true, made); rc != 0) return rc;
  *job = made.release();
  return 0;
}

int live_autosave(LiveSession* s, const char* path) {
  SaveJob* job = nullptr;
  if (const int rc = live_autosave_begin(s, path, &job); rc != 0) return rc;
  const int rc = live_save_commit(job);
  if (rc != 0) set_error(*s, job->error);
  live_save_job_free(job);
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
  if (screen == ov_common::FrontEndScreen::PauseMenu) {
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
    return as_int(StatusCode::Busy);
  }
  for (const void* slot :
       {reinterpret_cast<const void*>(s->engine.carregar_bytes), reinterpret_cast<const void*>(s->engine.execucao_modo),
        reinterpret_cast<const void*>(s->engine.render_geracao), reinterpret_cast<const void*>(s->engine.render_quadro),
        reinterpret_cast<const void*>(s->engine.missao_tela), reinterpret_cast<const void*>(s->engine.liberar_mundo)})
    if (slot == nullptr) return kRefused;
  // The saved game is read once: its digest names the companion and its
  // bytes are what the engine decodes.
  const auto game = file_io::read_regular(path, kSavedGameLimit);
  if (!game.ok()) {
    set_error(*s, "Não foi possível carregar · " + player_words::read_error(path, game, kSavedGameLimit));
    return kFileFailure;
  }
  // The saved game is decoded before its companion is looked for: a file
  // that is empty, cut short or no saved game is named as such, not as a
  // game whose companion is missing.
  if (game.bytes.empty()) {
    set_error(*s, std::string("Não foi possível carregar · ") + path +
                      ": o arquivo está vazio (0 bytes); não é uma partida salva");
    return static_cast<int>(OV_ERRO_SALVO_INVALIDO);
  }
  u64 world = 0;
  OvFrameInput context{};
  if (const u32 rc = s->engine.carregar_bytes(game.bytes.data(), static_cast<u32>(game.bytes.size()), &world, &context);
      rc != OV_OK) {
    // A file the engine cannot read as a saved game is named, with why, in words.
    if (const char* why = unreadable_save(rc)) {
      set_error(*s, "Não foi possível carregar · ABI " + std::to_string(rc) + ": " + path + ": " + why);
      return static_cast<int>(rc);
    }
    return labelled(*s, "Não foi possível carregar", static_cast<int>(rc));
  }
  Companion companion;
  std::array<u8, 32> game_sha{};
  const auto d = sha256::digest(game.bytes);
  std::copy(d.begin(), d.end(), game_sha.begin());
  if (const std::string wrong = read_companion(path, game_sha, companion); !wrong.empty()) {
    s->engine.liberar_mundo(world);
    set_error(*s, companion_failure(wrong));
    return kFileFailure;
  }
  if (companion.magic->old_view) {
    s->engine.liberar_mundo(world);
    set_error(*s,
              "Esta apresentação usa o HUD antigo (OVVIEW1/2). Abra a partida na versão que a salvou; os arquivos "
              "foram preservados.");
    return kOldCompanion;
  }
  u32 mode = 0;
  u64 generation = 0;
  u32 phase = 0, counter = 0;
  if (s->engine.execucao_modo(world, &mode) != OV_OK || mode != 1 ||
      s->engine.render_geracao(world, &generation, &phase, &counter) != OV_OK || (phase != 1 && phase != 3)) {
    s->engine.liberar_mundo(world);
    set_error(*s, "A partida precisa estar no modo Jogar e em um quadro completo.");
    return as_int(StatusCode::Busy);
  }
  // The companion's stage must be the saved game's.
  if (companion.magic->named) {
    u32 stage = 0;
    if (const int rc = stage_of(*s, world, stage); rc != 0) {
      s->engine.liberar_mundo(world);
      return labelled(*s, "Não foi possível carregar", rc);
    }
    if (stage != companion_stage(companion)) {
      s->engine.liberar_mundo(world);
      const char* name_at = reinterpret_cast<const char*>(companion.payload.data() + kNameOffset);
      set_error(*s, companion_failure(companion_path(path, game_sha) + ": nomeia " +
                                      std::string(name_at, strnlen(name_at, 16)) + ", mas a partida salva é da fase " +
                                      std::to_string(stage)));
      return kFileFailure;
    }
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
  live_steps::settle_keys(*s);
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
