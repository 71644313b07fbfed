/*
 * Checks the Portuguese messages shown to a player when files cannot be read, written or parsed.
 * Real failures are provoked in a temporary folder, and their outcome or error number is handed to
 * the wording functions, so the tests cover the path from the disk to the text. The expected texts
 * are exact, and a separate search looks for English fragments that might slip through from the
 * system's or the file layer's own messages. The last tests cover text clean-up: dropping codes,
 * capitalising a sentence and wording single error numbers.
 */
#include "common/player_words.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "support/temp_dir.hpp"

namespace player_words_test {

namespace {

namespace fs = std::filesystem;
namespace file_io = ov_common::file_io;
namespace json_reader = ov_common::json_reader;
namespace words = ov_common::player_words;

// A text a player reads holds none of the system's English words.
void expect_no_english(const std::string& text, const std::string& what) {
  // A sample of fragments, not a full list: a new English message in the file layer needs its own
  // fragment here to be caught.
  for (const char* english : {"No such", "Too many", "too long", "Permission", "stands at", "not a regular", "not JSON",
                              "nothing written", "not read", "not opened", "a folder", "a named pipe", "No space"}) {
    EXPECT_EQ(text.find(english), std::string::npos) << what << ": " << text;
  }
}

// Provokes one failure per row and words it twice, once from the read outcome and once from the
// JSON reader's result. Both must give the same text, so a player sees one explanation whichever
// way the file was opened.
TEST(PlayerWords, ReadsThatFailSayWhyInThePlayersWords) {
  const ov_test::TempDir dir;
  fs::create_symlink("self.json", dir.path() / "self.json");
  fs::create_directory(dir.path() / "folder.json");
  const std::string pipe = dir.fifo("pipe.json");
  // Forty digits against the limit of 32 bytes used below, so this file is refused for its size
  // and not for its contents.
  dir.put("big.json", ov_core::Bytes(40, '1'));
  const std::string socket = dir.socket("socket.json");
  const struct {
    const char* what;
    std::string path;
    std::string expected;
  } cases[] = {
      {"a link to itself", dir / "self.json",
       ": o caminho passa por links simbólicos demais; talvez um link aponte para si mesmo"},
      {"a name too long", dir / std::string(300, 'a'), ": nome de arquivo longo demais"},
      {"nothing there", dir / "missing.json", ": o arquivo ou a pasta não existe"},
      {"a socket", socket, ": é um socket, não um arquivo comum; não foi aberto"},
      {"a folder", dir / "folder.json", ": é uma pasta, não um arquivo comum; não foi aberto"},
      {"a named pipe", pipe, ": é um pipe nomeado, não um arquivo comum; não foi aberto"},
      {"too large", dir / "big.json", ": 40 bytes, acima do limite de 32 bytes; não foi lido"},
  };
  for (const auto& c : cases) {
    const auto outcome = file_io::read_regular(c.path, 32);
    ASSERT_FALSE(outcome.ok()) << c.what;
    const std::string text = words::read_error(c.path, outcome, 32);
    EXPECT_EQ(text, c.path + c.expected) << c.what;
    expect_no_english(text, c.what);
    // The JSON reader's refusal of the same file says the same.
    const auto parsed = json_reader::read(c.path, 32, "a test file");
    EXPECT_EQ(words::json_problem(parsed, c.path), text) << c.what;
  }
}

// Unlike a read, the message also has to say that nothing was written, so the suffix follows the
// cause in each row.
TEST(PlayerWords, WritesThatFailSayWhatStandsAtTheName) {
  const ov_test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("elsewhere", dir.path() / "link");
  const std::string pipe = dir.fifo("pipe");
  const ov_core::Bytes bytes{1, 2, 3};
  const struct {
    const char* what;
    std::string path;
    std::string expected;
  } cases[] = {
      {"a folder", dir / "folder", ": há uma pasta com este nome; nada foi gravado"},
      {"a link", dir / "link", ": há um link simbólico com este nome; nada foi gravado"},
      {"a named pipe", pipe, ": há um pipe nomeado com este nome; nada foi gravado"},
      {"a name too long", dir / std::string(300, 'a'), ": nome de arquivo longo demais; nada foi gravado"},
      {"no folder", dir / "missing/file", ": o arquivo ou a pasta não existe; nada foi gravado"},
  };
  for (const auto& c : cases) {
    const int error = file_io::write(c.path, bytes);
    // An assertion rather than an expectation, since wording an error of 0 would say nothing about
    // a failed write.
    ASSERT_NE(error, 0) << c.what;
    const std::string text = words::write_error(c.path, error);
    EXPECT_EQ(text, c.path + c.expected) << c.what;
    expect_no_english(text, c.what);
  }
  // The cause alone carries neither the path nor the closing remark that write_error adds.
  EXPECT_EQ(words::write_cause(ENOSPC), "não há espaço livre no disco");
  EXPECT_EQ(words::write_cause(file_io::kDeviceAtName), "há um dispositivo com este nome");
  EXPECT_EQ(words::write_cause(file_io::kSocketAtName), "há um socket com este nome");
}

// Empty text counts as not JSON, while "{}" is a value and gives an empty problem. Seventy
// brackets pass the limit of 64, so that row is worded as nested too deep although its brackets
// match.
TEST(PlayerWords, JsonTextsThatHaveNoValue) {
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"not JSON", "{\"version\": 1,", "f.json: não é um texto JSON"},
      {"empty", "", "f.json: não é um texto JSON"},
      {"nested too deep", std::string(70, '[') + std::string(70, ']'),
       "f.json: aninhado em mais de 64 níveis; não foi lido"},
      {"a value", "{}", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(words::json_problem(json_reader::parse(c.text), "f.json"), c.expected) << c.what;
  }
  // Without a path the message has no prefix, not even the colon.
  EXPECT_EQ(words::json_problem(json_reader::parse("[")), "não é um texto JSON");
}

// A code is "ABI" with a number, possibly negative, or a number in brackets at the end of a line,
// with or without a closing full stop. It goes together with its separator, line by line. The same
// shapes elsewhere stay: "(2)" and "(3)" inside a path, "(30 q/s)", or "TABI 12", where the
// letters are part of a longer word.
TEST(PlayerWords, TheReportsCodesLeaveThePlayersText) {
  const struct {
    std::string report;
    std::string player;
  } cases[] = {
      {"Jogar · quadro 12 · ABI 12: o motor parou", "Jogar · quadro 12: o motor parou"},
      {"Próxima fase · ABI 15: sem memória", "Próxima fase: sem memória"},
      {"Não foi possível carregar · ABI -3: a.ovs: vazio", "Não foi possível carregar: a.ovs: vazio"},
      {"Tela do menu (15)", "Tela do menu"},
      {"Não foi possível salvar · a.ovs (código 7).", "Não foi possível salvar · a.ovs."},
      {"ABI 12: o motor parou\nABI 3: de novo", "o motor parou\nde novo"},
      // Words and numbers that are not codes stay.
      {"Normal (30 q/s) · quadro 12", "Normal (30 q/s) · quadro 12"},
      {"o cursor em (3, 4) · ABI", "o cursor em (3, 4) · ABI"},
      {"TABI 12: x (x)", "TABI 12: x (x)"},
      {"/home/a/Partidas (2)/b (3).ovs: vazio", "/home/a/Partidas (2)/b (3).ovs: vazio"},
      {"Tela (3)\nVersão: 1", "Tela\nVersão: 1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(words::without_codes(c.report), c.player) << c.report;
}

// The first letter may take two bytes, as "é" does, so changing a single byte with toupper would
// not be enough. The division sign lies among the accented lower-case letters in Latin-1 but has
// no capital; shifting it like a letter would turn it into a multiplication sign.
TEST(PlayerWords, ASentenceStartsWithACapital) {
  const struct {
    std::string words;
    std::string sentence;
  } cases[] = {
      {"não há espaço livre no disco", "Não há espaço livre no disco"},
      {"é uma pasta", "É uma pasta"},
      {"Há uma pasta", "Há uma pasta"},
      {"÷ 2", "÷ 2"},
      {"1 byte", "1 byte"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(words::sentence_start(c.words), c.sentence) << c.words;
}

TEST(PlayerWords, EveryErrorAFileGivesHasItsOwnWordsNotTheSystems) {
  // The errors reading and writing files give; each reads as Portuguese of
  // its own, never the system's English nor the fallback.
  const std::vector<int> errors = {ENOENT, EACCES, EPERM,  ELOOP,   ENAMETOOLONG, ENOSPC,    EDQUOT, EROFS,
                                   EIO,    ENXIO,  ENODEV, ENOTDIR, EISDIR,       EEXIST,    EBUSY,  EMFILE,
                                   ENOMEM, EFBIG,  EXDEV,  EINVAL,  EAGAIN,       ENOTEMPTY, ESTALE, EOPNOTSUPP};
  for (const int error : errors) {
    const std::string text = words::system_error(error);
    // The number -12345 is no real error, so it yields the fallback text; an equal text would mean
    // that this error has no wording of its own.
    EXPECT_NE(text, words::system_error(-12345)) << error;
    EXPECT_NE(text, std::strerror(error)) << error;
    expect_no_english(text, std::to_string(error));
  }
  EXPECT_EQ(words::system_error(-12345), "o sistema recusou a operação");
}

}  // namespace

}  // namespace player_words_test
