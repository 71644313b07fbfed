// A save that cannot be written says why first, in the player's words, then
// the file that could not be written and that the previous save was kept: a
// folder standing at the name of the game's view companion, and a disk that
// takes no more bytes (here the process's file-size limit, which the system
// refuses as it refuses a full disk: the write fails midway).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/saved_games.hpp"
#include "support/temp_dir.hpp"

namespace save_failure_words_test {
namespace {

namespace fs = std::filesystem;
using ov_bridge::u8;

constexpr const char* kKept = ". A partida salva anterior foi mantida.";

ov_bridge::SaveJob job_for(const std::string& path, std::size_t game_bytes) {
  ov_bridge::SaveJob job;
  job.path = path;
  job.game.assign(game_bytes, 7);
  job.game_sha.fill(0xcd);
  job.payload.assign(ov_bridge::kCompanionPayloadBytes, 0);
  return job;
}

// The job committed in a child process whose files may grow to `limit`
// bytes at most; the job's error text.
std::string commit_within(ov_bridge::SaveJob job, rlim_t limit, const fs::path& answer) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit files{};
    if (::getrlimit(RLIMIT_FSIZE, &files) != 0) ::_exit(2);
    const rlim_t hard = files.rlim_max;
    files.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &files) != 0) ::_exit(2);
    const int rc = ov_bridge::live_save_commit(&job);
    // The answer is a file too: written once the limit is lifted again.
    files.rlim_cur = hard;
    if (::setrlimit(RLIMIT_FSIZE, &files) != 0) ::_exit(2);
    std::ofstream(answer) << job.error;
    ::_exit(rc == 15 ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(answer);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SaveFailureWords, AWriteThatFailsLeadsWithTheCause) {
  const ov_test::TempDir dir;
  const std::string game = dir / "g.ovs";
  const std::string companion = ov_bridge::companion_path(game, job_for(game, 1).game_sha);
  const std::size_t companion_bytes = ov_bridge::kCompanionHeaderBytes + ov_bridge::kCompanionPayloadBytes;

  // A folder standing at the companion's name.
  fs::create_directory(companion);
  ov_bridge::SaveJob blocked = job_for(game, 3);
  EXPECT_EQ(ov_bridge::live_save_commit(&blocked), 15);
  EXPECT_EQ(blocked.error, "Há uma pasta com este nome: a partida não foi salva · " + companion + kKept);
  EXPECT_TRUE(fs::is_directory(companion));
  EXPECT_FALSE(fs::exists(game));
  fs::remove(companion);

  // No room for the companion; then room for the companion but not for the
  // game, which is larger.
  const struct {
    const char* what;
    std::size_t game_bytes;
    rlim_t limit;
    std::string file;
  } cases[] = {
      {"the companion", 3, companion_bytes / 2, companion},
      {"the game", companion_bytes * 2, companion_bytes + 1, game},
  };
  for (const auto& c : cases) {
    const std::string error = commit_within(job_for(game, c.game_bytes), c.limit, dir / "answer.txt");
    EXPECT_EQ(error, "O arquivo é grande demais: a partida não foi salva · " + c.file + kKept) << c.what;
    EXPECT_FALSE(fs::exists(game)) << c.what;
    fs::remove(companion);
  }
}

}  // namespace
}  // namespace save_failure_words_test
