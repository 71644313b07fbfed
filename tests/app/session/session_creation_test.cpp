/*
 * Checks how create_session turns a data folder, its manifest and a request into either a session
 * or an error with a domain and a description. The fixture tests work on a Copy, a private
 * duplicate of one shared import, so damage done by one test cannot reach another. Edits to the
 * copy's manifest live in memory until save() writes them, and must be saved before the call under
 * test. Some tests call verify_inputs directly to check the input step alone. The last two follow
 * error text from the bridge's raw bytes to the repaired UTF-8 shown to the player.
 */
#include "Ostvar/session/session_creation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/file_io.hpp"
#include "tests/app/support/live_fixture.hpp"

namespace session_creation_test {
namespace {

using live_fixture::ImportedCd;
using ostvar::session::create_session;
using ostvar::session::SessionRequest;
namespace fs = std::filesystem;

nlohmann::json read_json(const std::string& path) {
  const auto read = ov_common::file_io::read_regular(path, 1u << 26);
  return nlohmann::json::parse(read.bytes.begin(), read.bytes.end());
}

// Replaces an existing file, since an output stream truncates by default. The temporary stream
// closes at the end of its statement, so the text is on disk before the function returns.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A copy of the imported folder and of its manifest, for a test to change.
struct Copy {
  // Must stay the first member: the initializers of data and manifest below use it, and members
  // are initialized in declaration order.
  ov_test::TempDir dir;
  std::string data = live_fixture::copy_installed(dir);
  std::string manifest = (dir.path() / "import-manifest.json").string();
  nlohmann::json json = read_json(ImportedCd::shared().manifest);

  Copy() { save(); }
  void save() { write_text(manifest, json.dump(2)); }
  // Returns a reference into json, so a change made through it still needs save() to reach the
  // file. For an unlisted path it records a test failure and hands back the whole document,
  // because a reference has to refer to something.
  nlohmann::json& output(const std::string& path) {
    for (auto& o : json["outputs"]) {
      if (o["path"] == path) return o;
    }
    ADD_FAILURE() << path << " is not in the manifest";
    return json;
  }
  // Sets only the folder, manifest and events mapping. The selection, versions and mode flags keep
  // the defaults of SessionRequest, which the tests count on: the default selection is MONDE01.ETA
  // at difficulty 1.
  SessionRequest request() const {
    SessionRequest r;
    r.data_folder = data;
    r.manifest_path = manifest;
    r.events_mapping = ov_bridge::kEventsMapping;
    return r;
  }
};

class SessionCreationTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so a broken import is reported
  // by its own error text instead of by confusing failures further on.
  void SetUp() override { ASSERT_EQ(ImportedCd::shared().error, ""); }
};

TEST_F(SessionCreationTest, AMissionAndTheMenuAreMadeFromTheImportedFolder) {
  Copy c;
  auto request = c.request();
  auto mission = create_session(request);
  ASSERT_FALSE(mission.error) << mission.error->domain << ": " << mission.error->description;
  ostvar::session::SessionHandle one = std::move(mission.session);
  char name[16] = "";
  // Starts at a value the check below does not accept, so a call that left it unwritten would fail
  // the test.
  ov_bridge::u32 difficulty = 9;
  ASSERT_EQ(ov_bridge::live_selection(one.get(), name, sizeof name, &difficulty), 0);
  EXPECT_STREQ(name, "MONDE01.ETA");
  EXPECT_EQ(difficulty, 1u);

  // Reuses the request while the mission's handle is still in scope, so the menu session is made
  // with another session alive.
  request.selection = {"MENU", 2};
  request.rules = 3;
  auto menu = create_session(request);
  ASSERT_FALSE(menu.error) << menu.error->domain << ": " << menu.error->description;
  ostvar::session::SessionHandle two = std::move(menu.session);
  EXPECT_NE(ov_bridge::live_shell_mode(two.get()), 0u) << "the menu opens at once";
  // The query takes no session handle, so it shows that the request's rules word also reached the
  // default the bridge keeps outside a session.
  EXPECT_EQ(ov_bridge::live_default_rules_word(), 3u);
}

// Table of requests that must be refused. A case changes the copy, the request or both, then names
// the domain it expects. An empty description is itself an expectation: the error carries no text
// and reason() falls back to the domain.
TEST_F(SessionCreationTest, EachRefusalHasItsDomainAndText) {
  struct Case {
    const char* name;
    std::function<void(Copy&, SessionRequest&)> change;
    const char* domain;
    std::string description;  // "*": only the domain is checked
  };
  const std::vector<Case> cases = {
      {"interface version 2", [](Copy&, SessionRequest& r) { r.abi_version = 2; }, "NativeDriverVersionMismatch", ""},
      {"status of 680 bytes", [](Copy&, SessionRequest& r) { r.status_size = 680; }, "NativeDriverVersionMismatch", ""},
      {"--debug-s0 at easy",
       [](Copy&, SessionRequest& r) {
         r.debug_s0 = true;
         r.selection.difficulty = 0;
       },
       "Depuração S0", "A opção --debug-s0 exige MONDE01 na dificuldade Normal."},
      {"--debug-s0 on another mission",
       [](Copy&, SessionRequest& r) {
         r.debug_s0 = true;
         r.selection.mission = "MONDE02.ETA";
       },
       "Depuração S0", "A opção --debug-s0 exige MONDE01 na dificuldade Normal."},
      {"a right digest in upper case",
       [](Copy& c, SessionRequest&) {
         // The digest still names the right bytes and differs only in letter case, so this case
         // fixes that the comparison is case-sensitive. The reference from output() lets the
         // assignment below land in the manifest's JSON before it is saved.
         auto& o = c.output("WORLD/MONDE02.ETA");
         std::string digest = o["sha256"];
         for (char& ch : digest) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         o["sha256"] = digest;
         c.save();
       },
       "NativeInputHashMismatch", "*"},
      {"a changed file",
       [](Copy& c, SessionRequest&) { std::ofstream(fs::path(c.data) / "LEIAME.TXT", std::ios::app) << "!"; },
       "NativeInputHashMismatch", "*"},
      {"a missing file", [](Copy& c, SessionRequest&) { fs::remove(fs::path(c.data) / "WORLD" / "MONDE01.ETA"); },
       "NativeInputRead", "*"},
      {"a path out of the folder",
       [](Copy& c, SessionRequest&) {
         // The entry climbs out of the data folder. The expected domain is the manifest's and not
         // the read error's, so the path must be refused for its form before any attempt to open
         // it.
         c.json["outputs"].push_back({{"path", "../fora.txt"}, {"kind", "copy"}, {"sha256", std::string(64, '0')}});
         c.save();
       },
       "NativeInputManifest", "*"},
      {"no manifest", [](Copy& c, SessionRequest&) { fs::remove(c.manifest); }, "NativeInputRead", "*"},
      {"a manifest that is no JSON", [](Copy& c, SessionRequest&) { write_text(c.manifest, "{"); },
       "NativeInputManifest", "*"},
      {"no events mapping", [](Copy&, SessionRequest& r) { r.events_mapping.clear(); }, "EVENTSHostContract",
       "Mapeamento de EVENTS ausente no aplicativo. Recompile esta versão."},
      {"a mission the folder lacks", [](Copy&, SessionRequest& r) { r.selection.mission = "MONDE99.ETA"; },
       "NativeInitialization", "*"},
      {"validation of a mission's folder", [](Copy&, SessionRequest& r) { r.validation = true; },
       "NativeInitialization", "*"},
      {"--debug-s0 at easy in validation mode: ignored",
       [](Copy&, SessionRequest& r) {
         // The same easy difficulty was refused above with the S0 domain. With validation on, that
         // check is passed over and the refusal comes from initialization instead, which is how
         // the test tells the two apart.
         r.validation = true;
         r.debug_s0 = true;
         r.selection.difficulty = 0;
       },
       "NativeInitialization", "*"},
      {"--debug-s0 on MONDE01 at normal: a native session of a mission's folder",
       [](Copy&, SessionRequest& r) { r.debug_s0 = true; }, "NativeInitialization", "*"},
  };
  for (const auto& k : cases) {
    // A fresh copy for each case, since several of them delete or alter files that later cases
    // need intact.
    Copy c;
    auto request = c.request();
    k.change(c, request);
    const auto made = create_session(request);
    // Fatal on purpose: the checks below dereference the error, which would be undefined if the
    // session had been made.
    ASSERT_TRUE(made.error) << k.name;
    EXPECT_EQ(made.session, nullptr) << k.name;
    EXPECT_EQ(made.error->domain, k.domain) << k.name << ": " << made.error->description;
    EXPECT_EQ(made.error->code, 1) << k.name;
    if (k.description != "*") {
      EXPECT_EQ(made.error->description, k.description) << k.name;
      // reason() is the description when there is one and the domain otherwise. The version cases
      // therefore read as NativeDriverVersionMismatch, while the S0 cases read as their Portuguese
      // sentence.
      EXPECT_EQ(made.error->reason(), k.description.empty() ? k.domain : k.description) << k.name;
    } else {
      EXPECT_FALSE(made.error->description.empty()) << k.name;
    }
  }
}

// A file of the imported data that was damaged after the import (a byte
// flipped, cut short) or is gone is named for the player with what mends
// it; the report's line below keeps the domain and, for a damaged file, the
// digests.
TEST_F(SessionCreationTest, ADamagedOrMissingDataFileIsNamedWithWhatMendsIt) {
  // The expected text is split in two because the halves are compared differently: the first line
  // must match in full, the second only in its beginning, since the digests that follow it are not
  // spelled out here.
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> change;
    const char* domain;
    std::string first_line;
    std::string report_line;  // how the second line begins
  };
  const std::string flipped =
      "O arquivo WORLD/MONDE01.ETA dos dados importados está danificado: não é mais o que a "
      "importação do CD gravou. " +
      std::string(ostvar::session::kReimportAdvice);
  const std::vector<Case> cases = {
      {"one byte flipped",
       [](const fs::path& file) {
         // Opened for both reading and writing, without truncation, so the file keeps its length
         // and only its content differs. XOR with 0xFF flips all eight bits, so the byte is sure
         // to change whatever it was: 0x41 would become 0xBE. The seek before put() is required
         // when a file stream switches from reading to writing, and it also returns to offset 100,
         // which get() had moved past.
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(100);
         const char byte = static_cast<char>(f.get() ^ 0xFF);
         f.seekp(100);
         f.put(byte);
       },
       "NativeInputHashMismatch", flipped, "NativeInputHashMismatch · WORLD/MONDE01.ETA · SHA-256 esperado "},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
       "NativeInputHashMismatch", flipped, "NativeInputHashMismatch · WORLD/MONDE01.ETA · SHA-256 esperado "},
      {"gone", [](const fs::path& file) { fs::remove(file); }, "NativeInputRead",
       "O arquivo WORLD/MONDE01.ETA dos dados importados não pode ser lido. " +
           std::string(ostvar::session::kReimportAdvice),
       "NativeInputRead · "},
  };
  for (const auto& k : cases) {
    Copy c;
    const fs::path file = fs::path(c.data) / "WORLD" / "MONDE01.ETA";
    k.change(file);
    const auto made = create_session(c.request());
    ASSERT_TRUE(made.error) << k.name;
    EXPECT_EQ(made.error->domain, k.domain) << k.name;
    const std::string& reason = made.error->reason();
    const auto newline = reason.find('\n');
    // Fatal because the position is used to cut the text below; npos + 1 would wrap to 0 and
    // compare the wrong part.
    ASSERT_NE(newline, std::string::npos) << k.name << ": " << reason;
    EXPECT_EQ(reason.substr(0, newline), k.first_line) << k.name;
    EXPECT_EQ(reason.substr(newline + 1, k.report_line.size()), k.report_line) << k.name << ": " << reason;
    // Fragments of English system and file messages. They must not leak into either line of the
    // Portuguese text, so the whole reason is searched.
    for (const char* english : {"No such", "not a regular", "could not"}) {
      EXPECT_EQ(reason.find(english), std::string::npos) << k.name << ": " << reason;
    }
  }
}

// Looks at description, where the test above looks at reason(): the path has to be present in the
// field itself.
TEST_F(SessionCreationTest, AMissingFileIsNamed) {
  Copy c;
  fs::remove(fs::path(c.data) / "WORLD" / "MONDE01.ETA");
  const auto made = create_session(c.request());
  ASSERT_TRUE(made.error);
  EXPECT_NE(made.error->description.find("WORLD/MONDE01.ETA"), std::string::npos) << made.error->description;
}

TEST_F(SessionCreationTest, OnlyANativeSessionNeedsTheValidationTables) {
  Copy c;
  // Lists a file that the folder does not hold, so whoever reads this entry must fail. That makes
  // the outcome show whether the entry was read at all.
  c.json["outputs"].push_back({{"path", "states.bin"}, {"kind", "copy"}, {"sha256", std::string(64, '0')}});
  c.save();
  // A mission does not read it: absent, it does not matter.
  auto mission = create_session(c.request());
  ostvar::session::SessionHandle kept = std::move(mission.session);
  EXPECT_FALSE(mission.error) << mission.error->description;
  // A native session does: its absence is the read error.
  EXPECT_EQ(ostvar::session::verify_inputs(c.data, c.manifest, true).value_or(ostvar::session::CreateError{}).domain,
            "NativeInputRead");
}

TEST_F(SessionCreationTest, TheMusicTracksAreLeftToTheMusicPlayer) {
  Copy c;
  // Guards against an empty test: if the manifest had no entry in the music group, the checks
  // below would pass without having skipped anything.
  bool listed = false;
  for (const auto& o : c.json["outputs"]) listed = listed || (o.contains("group") && o["group"] == "music");
  ASSERT_TRUE(listed) << "the synthetic manifest lists music tracks";
  // Imported or not, the tracks are not read when a session is made (the
  // folder has none here, and the report says the import brought them).
  auto report = read_json((fs::path(c.data) / "importacao.json").string());
  report["music"] = true;
  write_text(fs::path(c.data) / "importacao.json", report.dump());
  // An empty result means the inputs were accepted. Both modes are tried, because a native session
  // reads entries that a mission leaves alone, and music must be skipped in either.
  EXPECT_FALSE(ostvar::session::verify_inputs(c.data, c.manifest, false));
  EXPECT_FALSE(ostvar::session::verify_inputs(c.data, c.manifest, true));
  // Any other listed file is still read and checked.
  fs::remove(fs::path(c.data) / "WORLD" / "MONDE01.ETA");
  const auto failure = ostvar::session::verify_inputs(c.data, c.manifest, false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->domain, "NativeInputRead");
  EXPECT_NE(failure->description.find("WORLD/MONDE01.ETA"), std::string::npos) << failure->description;
}

TEST_F(SessionCreationTest, ABridgeRefusalReadsAsTheSessionsErrorTextOrItsCode) {
  Copy c;
  auto made = create_session(c.request());
  ASSERT_FALSE(made.error);
  // Clock and queue are declared before the session that is built on them, so they are destroyed
  // after it.
  live_fixture::ManualClock clock;
  live_fixture::ManualQueue queue{clock};
  ostvar::session::Session s(clock, queue);
  s.replace(std::move(made.session));
  // A slot table the bridge refuses, before and after the session has an error text.
  const auto bare = s.publish_slots(nullptr, 0);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().code, ov_bridge::kRefused);
  EXPECT_EQ(bare.error().text, "");
  // With no text to show, what() builds one from the code, here 1, while text_or() gives the
  // caller's own fallback.
  EXPECT_EQ(bare.error().what(), "Partida: erro 1");
  EXPECT_EQ(bare.error().text_or("Falha da tela original"), "Falha da tela original");
  // Writes straight into the bridge's error buffer, ending in 0xFF, a byte that cannot occur in
  // UTF-8. The next refusal picks the text up with that byte replaced by U+FFFD, encoded as EF BF
  // BD, and text_or() then ignores its fallback.
  ov_bridge::copy_text(s.bridge()->error.data(), s.bridge()->error.size(), "Carregue partidas no modo Jogar.\xFF");
  const auto told = s.publish_slots(nullptr, 0);
  ASSERT_FALSE(told);
  EXPECT_EQ(told.error().what(), "Carregue partidas no modo Jogar.\xEF\xBF\xBD");
  EXPECT_EQ(told.error().text_or("Falha da tela original"), told.error().what());
  EXPECT_EQ((ostvar::session::Failure{16, ""}.what()), "Partida: erro 16");
}

TEST(RepairedUtf8, KeepsTextAndReplacesEachBadSequence) {
  using ostvar::session::repaired_utf8;
  EXPECT_EQ(repaired_utf8("Salve durante o jogo, ação"), "Salve durante o jogo, ação");
  // The literal is split because a hex escape takes every hex digit that follows: written
  // together, the b would become part of \xFF.
  EXPECT_EQ(repaired_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(repaired_utf8("\xC3"), "\xEF\xBF\xBD");                                  // cut short
  // Neither byte can be part of a valid sequence here, so each gets its own replacement: two bytes
  // in, two marks out. The surrogate below gives three in the same way.
  EXPECT_EQ(repaired_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_EQ(repaired_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  // A well-formed four-byte sequence, U+1F3AE, has to pass through unchanged.
  EXPECT_EQ(repaired_utf8("\xF0\x9F\x8E\xAE"), "\xF0\x9F\x8E\xAE");
}

}  // namespace
}  // namespace session_creation_test
