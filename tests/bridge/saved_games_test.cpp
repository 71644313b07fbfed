// Saved games through the session: when a save is refused, then a stage of
// the synthetic CD saved and loaded back through the library, with the
// companion checks a load makes.
#include "bridge/saved_games.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/front_end_screens.hpp"
#include "common/file_io.hpp"
#include "common/front_end_screens.hpp"
#include "common/sha256.hpp"
#include "common/status_codes.hpp"
#include "fake_engine.hpp"
#include "support/temp_dir.hpp"
#include "synthetic_menu.hpp"

namespace saved_games_test {

using ov_common::FrontEndScreen;

using ov_bridge::u32;
using ov_bridge::u64;
using ov_bridge::u8;

constexpr const char* kBetweenFrames = "Salve durante o jogo, entre quadros completos e antes de uma parada do motor.";

TEST(SavedGamesTest, ASaveIsRefusedOutsideCompleteFramesOfPlayAndWithInputWaiting) {
  struct Case {
    const char* what;
    void (*set)(ov_bridge::LiveSession&);
    const char* error;
  };
  const Case cases[] = {
      {"validation mode", [](ov_bridge::LiveSession& s) { s.validation = 1; }, kBetweenFrames},
      {"a screen open", [](ov_bridge::LiveSession& s) { s.shell = 4; }, kBetweenFrames},
      {"stopped", [](ov_bridge::LiveSession& s) { s.status.stopped = 1; }, kBetweenFrames},
      {"before the first advance", [](ov_bridge::LiveSession& s) { s.status.phase_index = -1; }, kBetweenFrames},
      {"phase 3 expected", [](ov_bridge::LiveSession& s) { s.expected_phase = 3; }, kBetweenFrames},
      {"input waiting", [](ov_bridge::LiveSession& s) { s.input_count = 1; },
       "Há cliques ou teclas aguardando o próximo quadro. Continue o jogo e tente novamente."},
      {"the button held", [](ov_bridge::LiveSession& s) { s.button_held = 1; },
       "Solte o botão do mouse antes de salvar a partida."},
  };
  for (const Case& c : cases) {
    auto s = fake_engine::session();
    s->validation = 0;
    s->play = 1;
    s->play_presentation = 1;
    s->status.phase_index = 8;
    s->expected_phase = 2;
    c.set(*s);
    ov_bridge::SaveJob placeholder;
    ov_bridge::SaveJob* job = &placeholder;  // cleared by the refusal
    EXPECT_EQ(ov_bridge::live_save_begin(s.get(), "/nowhere/a.ovs", &job), 16) << c.what;
    EXPECT_EQ(job, nullptr) << c.what;
    EXPECT_STREQ(s->error.data(), c.error) << c.what;
  }
  auto s = fake_engine::session();
  s->validation = 1;
  EXPECT_EQ(ov_bridge::live_load(s.get(), "/nowhere/a.ovs"), 16);
  EXPECT_STREQ(s->error.data(), "Carregue partidas no modo Jogar.");
}

std::vector<u8> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_file(const std::filesystem::path& p, const std::vector<u8>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A stage of the synthetic CD saved after three frames goes on to the same
// frames when loaded back; a companion that does not match is refused and the
// session keeps its world.
TEST(SavedGamesTest, AStageSavedAndLoadedBackGoesOnToTheSameFrames) {
  ov_test::TempDir dir;
  std::string error;
  ASSERT_TRUE(synthetic_menu::write(dir.path() / "cd", error)) << error;
  const auto s = synthetic_menu::open_stage((dir.path() / "cd"), "MONDE03.ETA", error);
  ASSERT_NE(s, nullptr) << error;
  for (int f = 0; f <= 3; ++f) ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  const std::string game = (dir.path() / "a.ovs").string();
  ASSERT_EQ(ov_bridge::live_save(s.get(), game.c_str()), 0) << s->error.data();
  const std::vector<u8> saved = read_file(game);
  const auto digest = ov_common::sha256::digest(saved);
  std::array<u8, 32> sha{};
  std::copy(digest.begin(), digest.end(), sha.begin());
  const std::string companion = ov_bridge::companion_path(game, sha);
  ASSERT_EQ(read_file(companion).size(), 72u + ov_bridge::kCompanionPayloadBytes);
  // The same game saved again keeps its companion.
  ASSERT_EQ(ov_bridge::live_save(s.get(), game.c_str()), 0) << s->error.data();
  ASSERT_TRUE(std::filesystem::exists(companion));
  for (int f = 0; f < 2; ++f) ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0);
  const std::vector<u8> later(ov_bridge::live_pixels(s.get()),
                              ov_bridge::live_pixels(s.get()) + ov_bridge::kSurfaceBytes);
  const ov_bridge::LiveStatus before = s->status;

  // A companion one byte longer, and one deleted, are refused; the session
  // keeps its world.
  const u64 world = s->world;
  auto bytes = read_file(companion);
  bytes.push_back(0);
  write_file(companion, bytes);
  EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 15);
  EXPECT_EQ(std::string(s->error.data())
                .rfind("Não foi possível ler ou gravar a apresentação da partida. Mantenha o arquivo .ovs e seu "
                       "arquivo .view juntos. · " +
                           companion + ": ",
                       0),
            0u);
  bytes.pop_back();
  // An OVVIEW2 companion (no cursor) is the old HUD's.
  std::vector<u8> old(bytes.begin(), bytes.end() - 8);
  std::memcpy(old.data(), "OVVIEW2\n", 8);
  const auto old_sha = ov_common::sha256::digest(std::span(old).subspan(72));
  std::memcpy(old.data() + 40, old_sha.data(), 32);
  write_file(companion, old);
  EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 14);
  // A mission name with a folder in it is no stage name.
  std::vector<u8> named = bytes;
  std::memcpy(named.data() + 72 + ov_bridge::kPresentationBytes, "MONDE/3.ETA", 11);
  const auto named_sha = ov_common::sha256::digest(std::span(named).subspan(72));
  std::memcpy(named.data() + 40, named_sha.data(), 32);
  write_file(companion, named);
  EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 15);
  std::filesystem::remove(companion);
  EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 15);
  EXPECT_EQ(s->world, world);

  // Companions resealed with values out of their ranges, or naming another
  // stage, and saved games that cannot be read: refused with the file and
  // what is wrong, the session keeping its world.
  const std::string kept =
      "Não foi possível ler ou gravar a apresentação da partida. Mantenha o arquivo .ovs e seu "
      "arquivo .view juntos. · " +
      companion + ": ";
  const auto resealed = [&bytes](std::size_t at, const std::string& value) {
    std::vector<u8> out = bytes;
    std::memcpy(out.data() + 72 + at, value.data(), value.size());
    const auto resealed_sha = ov_common::sha256::digest(std::span(out).subspan(72));
    std::memcpy(out.data() + 40, resealed_sha.data(), 32);
    return out;
  };
  const std::size_t name_at = ov_bridge::kPresentationBytes;
  const std::string y800("\x20\x03\0\0", 4);
  const u8* x_at = bytes.data() + 72 + name_at + 20;
  const u32 saved_x = static_cast<u32>(x_at[0]) | static_cast<u32>(x_at[1]) << 8 | static_cast<u32>(x_at[2]) << 16 |
                      static_cast<u32>(x_at[3]) << 24;
  const std::string three("\x03\0\0\0", 4);
  struct Broken {
    const char* what;
    std::vector<u8> file;
    std::string error;
  };
  const Broken broken[] = {
      {"the cursor below the picture", resealed(name_at + 24, y800),
       kept + "o cursor em (" + std::to_string(saved_x) + ", 800) fica fora da imagem de 800 x 600"},
      {"another stage", resealed(name_at, std::string("MONDE99.ETA\0", 12)),
       kept + "nomeia MONDE99.ETA, mas a partida salva é da fase 3"},
      {"difficulty 3", resealed(name_at + 16, three), kept + "dificuldade 3, não 0, 1 ou 2"},
      {"a path for a stage", resealed(name_at, std::string("../MONDE.ETA\0", 13)),
       kept + "não nomeia um arquivo de fase"},
      {"a terrain cache of 256 entries", resealed(name_at - 4, std::string("\0\x01\0\0", 4)),
       kept + "o cache de terreno da imagem conta 256 entradas, acima de 255"},
      {"one byte longer",
       [&bytes] {
         auto b = bytes;
         b.push_back(0);
         return b;
       }(),
       kept + "751465 bytes, acima do limite de 751464 bytes; não foi lido"},
  };
  for (const Broken& b : broken) {
    write_file(companion, b.file);
    EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 15) << b.what;
    EXPECT_EQ(std::string(s->error.data()), b.error) << b.what;
    EXPECT_EQ(s->world, world) << b.what;
  }
  std::filesystem::remove(companion);
  EXPECT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 15);
  EXPECT_EQ(std::string(s->error.data()), kept.substr(0, kept.size() - 2) + ": o arquivo ou a pasta não existe");
  const auto other = dir.path() / "outro";
  std::filesystem::create_directories(other / "pasta.ovs");
  ASSERT_EQ(::mkfifo((other / "pipe.ovs").c_str(), 0600), 0);
  const std::pair<std::string, std::string> unreadable[] = {
      {(other / "ausente.ovs").string(), ": o arquivo ou a pasta não existe"},
      {(other / "pasta.ovs").string(), ": é uma pasta, não um arquivo comum; não foi aberto"},
      {(other / "pipe.ovs").string(), ": é um pipe nomeado, não um arquivo comum; não foi aberto"},
  };
  for (const auto& [path, what] : unreadable) {
    EXPECT_EQ(ov_bridge::live_load(s.get(), path.c_str()), 15) << path;
    EXPECT_EQ(std::string(s->error.data()), std::string("Não foi possível carregar · ").append(path).append(what));
  }
  EXPECT_EQ(s->world, world);

  // Damaged saved games, each with a companion made for it: the engine
  // refuses them, and the session names the file and says why in words.
  struct Damaged {
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
    int code;
    std::string why;
  };
  const Damaged damaged[] = {
      {"cortada.ovs", [](std::vector<u8>& g) { g.pop_back(); }, 12,
       "o arquivo está danificado ou incompleto, ou não é uma partida salva"},
      {"soma.ovs", [](std::vector<u8>& g) { g[32] ^= 0xFF; }, 13,
       "o arquivo está danificado: seu conteúdo não confere com a soma de verificação gravada nele"},
      {"formato.ovs", [](std::vector<u8>& g) { g[11] = 0xFF; }, 14,
       "o arquivo não está no formato de partida salva desta versão do jogo (é de outra versão, ou está danificado)"},
  };
  for (const Damaged& d : damaged) {
    std::vector<u8> file = saved;
    d.damage(file);
    const std::string path = (other / d.name).string();
    write_file(path, file);
    const auto file_digest = ov_common::sha256::digest(file);
    std::array<u8, 32> file_sha{};
    std::copy(file_digest.begin(), file_digest.end(), file_sha.begin());
    std::vector<u8> own = bytes;
    std::memcpy(own.data() + 8, file_sha.data(), 32);
    write_file(ov_bridge::companion_path(path, file_sha), own);
    EXPECT_EQ(ov_bridge::live_load(s.get(), path.c_str()), d.code) << d.name;
    EXPECT_EQ(std::string(s->error.data()),
              "Não foi possível carregar · ABI " + std::to_string(d.code) + ": " + path + ": " + d.why)
        << d.name;
    EXPECT_EQ(s->world, world) << d.name;
  }

  // An empty saved game, and one cut short as a player finds it, with no
  // companion made for its bytes: each is named for what it is, neither as
  // a companion missing nor as an argument the engine refuses.
  const std::string empty = (other / "vazia.ovs").string();
  const std::string half = (other / "metade.ovs").string();
  write_file(empty, {});
  {
    const auto empty_digest = ov_common::sha256::digest(std::vector<u8>{});
    std::array<u8, 32> empty_sha{};
    std::copy(empty_digest.begin(), empty_digest.end(), empty_sha.begin());
    std::vector<u8> own = bytes;
    std::memcpy(own.data() + 8, empty_sha.data(), 32);
    write_file(ov_bridge::companion_path(empty, empty_sha), own);
  }
  write_file(half, std::vector<u8>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2)));
  const std::pair<std::string, std::string> not_games[] = {
      {empty, "Não foi possível carregar · " + empty + ": o arquivo está vazio (0 bytes); não é uma partida salva"},
      {half, "Não foi possível carregar · ABI 12: " + half +
                 ": o arquivo está danificado ou incompleto, ou não é uma partida salva"},
  };
  for (const auto& [path, said] : not_games) {
    EXPECT_EQ(ov_bridge::live_load(s.get(), path.c_str()), 12) << path;
    EXPECT_EQ(std::string(s->error.data()), said);
    EXPECT_EQ(s->world, world) << path;
  }

  // Loaded back: the frames after the save again.
  write_file(companion, bytes);
  ASSERT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 0) << s->error.data();
  EXPECT_NE(s->world, world);
  EXPECT_EQ(s->status.frames, 3u);
  EXPECT_EQ(s->status.phase_index, 6);
  EXPECT_STREQ(s->mission.data(), "MONDE03.ETA");
  for (int f = 0; f < 2; ++f) ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(s->status.frames, before.frames);
  EXPECT_EQ(s->status.counter, before.counter);
  EXPECT_EQ(std::memcmp(ov_bridge::live_pixels(s.get()), later.data(), later.size()), 0);

  // A folder standing at the saved game's name: nothing is written, not even
  // the companion, and the session says why.
  const auto folder = dir.path() / "folder.ovs";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(ov_bridge::live_save(s.get(), folder.c_str()), 15);
  EXPECT_EQ(std::string(s->error.data()), "Há uma pasta com este nome; nada foi gravado: a partida não foi salva · " +
                                              folder.string() + ". A partida salva anterior foi mantida.");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("folder.ovs.", 0), std::string::npos) << entry.path();

  // Saves that cannot be made are refused before anything is written, with
  // the file and the cause.
  write_file(dir.path() / "arquivo", {1});
  const std::string long_name = (dir.path() / (std::string(182, 'n') + ".ovs")).string();
  const std::pair<std::string, std::string> refused[] = {
      {(dir.path() / "sem/a.ovs").string(),
       "Não foi possível chegar à pasta " + (dir.path() / "sem").string() + " (o arquivo ou a pasta não existe)"},
      {(dir.path() / "arquivo/a.ovs").string(), (dir.path() / "arquivo").string() + " é um arquivo, não uma pasta"},
      {long_name,
       "O nome do arquivo tem 186 bytes e o do seu arquivo de apresentação passaria de 255 bytes (o nome de uma "
       "partida salva tem no máximo 185 bytes)"},
      {(other / "pipe.ovs").string(), "Há um pipe nomeado com este nome; nada foi gravado"},
  };
  // The cause leads, in the player's words, then the file.
  for (const auto& [path, cause] : refused) {
    EXPECT_EQ(ov_bridge::live_save(s.get(), path.c_str()), 15) << path;
    std::string expected = cause;
    expected += ": a partida não foi salva · ";
    expected += path;
    expected += ". A partida salva anterior foi mantida.";
    EXPECT_EQ(std::string(s->error.data()), expected);
  }
  EXPECT_FALSE(std::filesystem::exists(long_name));
  EXPECT_EQ(std::filesystem::status(other / "pipe.ovs").type(), std::filesystem::file_type::fifo);

  // The stage-start autosave needs the stage's start, which a loaded game
  // has not.
  const std::string autosave = (dir.path() / "auto.ovs").string();
  EXPECT_EQ(ov_bridge::live_autosave(s.get(), autosave.c_str()), 17) << s->error.data();
}

TEST(SavedGamesTest, SavingIntoASlotNeedsThePausedGame) {
  auto s = fake_engine::session();
  s->shell = 4;
  s->shell_mode = ov_common::screen_number(FrontEndScreen::PauseMenu);
  s->surface[0] = 0x33;
  int result = 99;
  ov_bridge::SaveJob* job = nullptr;
  EXPECT_EQ(ov_bridge::live_shell_save_slot(s.get(), "/nowhere/a.ovs", &result), 1);
  EXPECT_EQ(ov_bridge::live_shell_save_slot_begin(s.get(), "/nowhere/a.ovs", &result, &job), 1);
  EXPECT_EQ(result, 99);
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(s->shell, 4u);
  EXPECT_EQ(s->surface[0], 0x33);
}

// A game saved while the world shows the pause menu loads with the saved
// picture at once, and the pause menu's "Voltar ao jogo" gives it back.
TEST(SavedGamesTest, AGameSavedAtThePauseMenuLoadsWithItsPictureAndPlaysOn) {
  ov_test::TempDir dir;
  std::string error;
  const auto cd = dir.path() / "cd";
  ASSERT_TRUE(synthetic_menu::write(cd, error, true)) << error;
  const auto s = synthetic_menu::open_stage(cd, "MONDE03.ETA", error);
  ASSERT_NE(s, nullptr) << error;
  for (int f = 0; f <= 2; ++f) ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  ASSERT_EQ(ov_bridge::live_event(s.get(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1), 0);
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  u32 screen = 0;
  ASSERT_EQ(s->engine.missao_tela(s->world, &screen), 0u);
  ASSERT_EQ(screen, FrontEndScreen::PauseMenu);
  const std::string game = (dir.path() / "paused.ovs").string();
  ASSERT_EQ(ov_bridge::live_save(s.get(), game.c_str()), 0) << s->error.data();
  const std::vector<u8> paused(ov_bridge::live_pixels(s.get()),
                               ov_bridge::live_pixels(s.get()) + ov_bridge::kSurfaceBytes);
  s->surface.fill(0);

  ASSERT_EQ(ov_bridge::live_load(s.get(), game.c_str()), 0) << s->error.data();
  EXPECT_EQ(std::memcmp(ov_bridge::live_pixels(s.get()), paused.data(), paused.size()), 0);
  EXPECT_EQ(s->status.phase_index % 2, 0);
  ASSERT_EQ(ov_bridge::live_load_resume(s.get()), 0) << s->error.data();
  EXPECT_EQ(ov_bridge::live_shell_mode(s.get()), 0u);
  ASSERT_EQ(s->engine.missao_tela(s->world, &screen), 0u);
  EXPECT_EQ(screen, 18u);
  const auto frames = s->status.frames;
  ASSERT_EQ(ov_bridge::live_advance(s.get(), nullptr, nullptr), 0) << s->status.message;
  EXPECT_EQ(s->status.frames, frames + 1);
}

// A save killed while writing its companion leaves a temporary file named
// for that game's companion; the next save, of another game, clears it, and
// leaves alone what a running writer or another saved game holds (the
// companions that name no game go too: below).
TEST(SavedGamesTest, ASaveClearsTheTemporaryCompanionsOfKilledSaves) {
  ov_test::TempDir dir;
  // A process that has ended: its temporary files have no writer.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);
  const std::string alive = std::to_string(::getppid());
  const std::string killed(64, 'a');
  struct Left {
    std::string name;
    bool cleared;
  };
  const Left left[] = {
      {"g.ovs." + killed + ".view.tmp-" + gone + "-3", true},
      {"g.ovs." + killed + ".view.tmp-" + alive + "-3", false},  // its writer still runs
      {"h.ovs." + killed + ".view.tmp-" + gone + "-3", false},   // another saved game's
      {"g.ovs." + killed + ".view", true},                       // whole, of a game that never came
      {"g.ovs.x" + killed.substr(1) + ".view.tmp-" + gone + "-3", false},
  };
  for (const Left& l : left) write_file(dir.path() / l.name, {1, 2, 3});

  ov_bridge::SaveJob job;
  job.path = (dir.path() / "g.ovs").string();
  job.game = {4, 5, 6};
  job.game_sha.fill(0xbb);
  job.payload.assign(ov_bridge::kCompanionPayloadBytes, 0);
  ASSERT_EQ(ov_bridge::live_save_commit(&job), 0) << job.error;
  for (const Left& l : left) EXPECT_EQ(std::filesystem::exists(dir.path() / l.name), !l.cleared) << l.name;
  EXPECT_EQ(read_file(job.path), job.game);
  EXPECT_TRUE(std::filesystem::exists(ov_bridge::companion_path(job.path, job.game_sha)));
}

// Two writers saving into one slot at once, as two programs sharing a save
// folder do: each commit holds the folder, so each one's previous game is
// the other's last, and once both end the folder holds the last game with
// its companion and no other.
TEST(SavedGamesTest, TwoWritersSavingIntoOneSlotLeaveOnlyTheLastGamesCompanion) {
  ov_test::TempDir dir;
  const std::string path = (dir.path() / "g.ovs").string();
  constexpr int kSaves = 30;
  const auto writer = [&path](u8 who, std::string& failure) {
    for (int i = 0; i < kSaves && failure.empty(); ++i) {
      ov_bridge::SaveJob job;
      job.path = path;
      job.game = {who, static_cast<u8>(i), 7, 8, 9};
      job.payload.assign(ov_bridge::kCompanionPayloadBytes, who);
      job.digests_pending = true;
      // A commit never waits for the folder the other writer holds: it says
      // so (nothing written) and is committed again.
      int rc = 0;
      while ((rc = ov_bridge::live_save_commit(&job)) == ov_common::as_int(ov_common::StatusCode::FolderHeld))
        std::this_thread::yield();
      if (rc != 0) failure = job.error;
    }
  };
  std::string first_failure;
  std::string second_failure;
  std::thread first(writer, u8{1}, std::ref(first_failure));
  std::thread second(writer, u8{2}, std::ref(second_failure));
  first.join();
  second.join();
  ASSERT_EQ(first_failure, "");
  ASSERT_EQ(second_failure, "");
  const auto digest = ov_common::sha256::digest(read_file(path));
  std::array<u8, 32> sha{};
  std::copy(digest.begin(), digest.end(), sha.begin());
  const std::string companion = std::filesystem::path(ov_bridge::companion_path(path, sha)).filename().string();
  EXPECT_EQ(dir.names(), (std::set<std::string>{"g.ovs", companion}));
}

// A commit writing into a folder another program holds is told so, and
// writes nothing, by whichever name each reaches the folder: the folder's
// own or a link to it.
TEST(SavedGamesTest, ASaveIntoAFolderHeldByAnyNameThatLeadsToItIsToldTheFolderIsHeld) {
  struct Case {
    const char* held;
    const char* saved;
  };
  const Case cases[] = {{"R", "L"}, {"L", "R"}, {"L", "L"}, {"R", "R"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("held as ") + c.held + ", saved through " + c.saved);
    ov_test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "R");
    std::filesystem::create_directory_symlink("R", dir.path() / "L");
    ov_bridge::SaveJob job;
    job.path = (dir.path() / c.saved / "g.ovs").string();
    job.game = {4, 5, 6};
    job.payload.assign(ov_bridge::kCompanionPayloadBytes, 1);
    job.digests_pending = true;
    {
      int error = 0;
      const auto other =
          ov_common::file_io::FolderHold::take(dir / c.held, ov_common::file_io::FolderHold::Wait::no, &error);
      ASSERT_TRUE(other.has_value()) << std::strerror(error);
      EXPECT_EQ(ov_bridge::live_save_commit(&job), ov_common::as_int(ov_common::StatusCode::FolderHeld)) << job.error;
      EXPECT_NE(job.error.find((dir.path() / c.saved).string()), std::string::npos) << job.error;
      EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "R"));
    }
    // Let go, the same job is written.
    ASSERT_EQ(ov_bridge::live_save_commit(&job), 0) << job.error;
    EXPECT_EQ(read_file(dir.path() / "R" / "g.ovs"), job.game);
  }
}

// What a save into a folder removes besides its own old companion: the whole
// companions that killed saves left for games that never came, of its own
// file and of the folder's other saved games, and nothing else.
TEST(SavedGamesTest, ASaveRemovesTheCompanionsThatBelongToNoGameOfItsFolderAndNothingElse) {
  ov_test::TempDir dir;
  const auto hex_of = [](const std::vector<u8>& bytes) {
    return ov_common::sha256::hex(ov_common::sha256::digest(bytes));
  };
  const std::string other(64, 'c');
  const std::vector<u8> h_game = {7, 7, 7};
  const std::vector<u8> q_target = {8, 8};
  write_file(dir.path() / "h.ovs", h_game);
  write_file(dir.path() / "alvo.ovs", q_target);
  std::filesystem::create_symlink("alvo.ovs", dir.path() / "q.ovs");
  std::filesystem::create_directory(dir.path() / "r.ovs");
  write_file(dir.path() / "notas.txt", {1});
  write_file(dir.path() / "alvo-do-link", {1});
  enum class Kind { file, link, folder };
  struct Entry {
    std::string name;
    Kind kind;
    bool removed;
  };
  const Entry entries[] = {
      // The save's own file: a companion of a game that never came.
      {"g.ovs." + other + ".view", Kind::file, true},
      // Another saved game: its own companion stays, one of another digest goes.
      {"h.ovs." + hex_of(h_game) + ".view", Kind::file, false},
      {"h.ovs." + other + ".view", Kind::file, true},
      // A saved game that is not there.
      {"k.ovs." + other + ".view", Kind::file, true},
      // Not of the companions' naming, or not a saved game's.
      {"notas.txt." + other + ".view", Kind::file, false},
      {"notas.ovs." + std::string(64, 'C') + ".view", Kind::file, false},
      {"notas.ovs." + other.substr(1) + ".view", Kind::file, false},
      {"notas.ovs." + other + ".view.bak", Kind::file, false},
      {"k.ovs." + other + ".vie", Kind::file, false},
      {"." + other + ".view", Kind::file, false},
      // Named as a companion but no regular file.
      {"m.ovs." + other + ".view", Kind::link, false},
      {"p.ovs." + other + ".view", Kind::folder, false},
      // A companion whose game cannot be looked at: a link, a folder.
      {"q.ovs." + other + ".view", Kind::file, false},
      {"r.ovs." + other + ".view", Kind::file, false},
  };
  for (const Entry& e : entries) {
    const auto at = dir.path() / e.name;
    if (e.kind == Kind::file) write_file(at, {1, 2, 3});
    if (e.kind == Kind::link) std::filesystem::create_symlink("alvo-do-link", at);
    if (e.kind == Kind::folder) std::filesystem::create_directory(at);
  }
  ov_bridge::SaveJob job;
  job.path = (dir.path() / "g.ovs").string();
  job.game = {4, 5, 6};
  job.payload.assign(ov_bridge::kCompanionPayloadBytes, 0);
  job.digests_pending = true;
  ASSERT_EQ(ov_bridge::live_save_commit(&job), 0) << job.error;
  for (const Entry& e : entries)
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / e.name)), !e.removed) << e.name;
  // The new game and its companion, the other files as they were.
  EXPECT_EQ(read_file(job.path), job.game);
  EXPECT_TRUE(std::filesystem::is_regular_file(ov_bridge::companion_path(job.path, job.game_sha)));
  EXPECT_EQ(read_file(dir.path() / "h.ovs"), h_game);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "q.ovs"));
  EXPECT_EQ(read_file(dir.path() / "alvo.ovs"), q_target);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "notas.txt"));
  // A second save of another game of the same file removes its first
  // game's companion, as before, and keeps the rest.
  const std::string first_companion = ov_bridge::companion_path(job.path, job.game_sha);
  job.game = {4, 5, 6, 7};
  job.digests_pending = true;
  ASSERT_EQ(ov_bridge::live_save_commit(&job), 0) << job.error;
  EXPECT_FALSE(std::filesystem::exists(first_companion));
  EXPECT_TRUE(std::filesystem::is_regular_file(ov_bridge::companion_path(job.path, job.game_sha)));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ("h.ovs." + hex_of(h_game) + ".view")));
}

}  // namespace saved_games_test
