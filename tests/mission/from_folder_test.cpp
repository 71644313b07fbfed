/*
 * Plants install, stage and presentation files in a temporary folder, reads them back through the
 * folder readers, and compares the bytes or the error. Helpers write complete sets, of which a
 * case then removes, replaces or damages one file, so a failure points at that file. Errors carry
 * a kind, a message and, for engine refusals, the engine's own error. The tests cover reading raw
 * bytes, checking two formats, and starting a mission from the files. An ASSERT inside a case loop
 * ends the whole test, so later cases do not run.
 */
#include "mission/from_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "mission/mission_entry.hpp"
#include "support/temp_dir.hpp"
#include "testkit/synthetic_cd.hpp"

namespace from_folder_test {

namespace {

namespace fs = std::filesystem;
using ov_core::Bytes;
using ov_core::u32;
using ov_core::u8;
using ov_core::from_folder::Presentation;
using ov_core::game_files::Error;
using ov_core::game_files::Files;

using ov_test::TempDir;

// Low byte first: the cast keeps only the low 8 bits of each shift, so 0xFFFF becomes FF FF 00 00.
Bytes le32(u32 v) {
  return Bytes{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}

// Eighteen consecutive words of 4 bytes make the 72 bytes of one frame input. Word i holds first +
// i, so frame_bytes(200) ends with 217 and a word read from the wrong place shows.
Bytes frame_bytes(u32 first) {
  Bytes b;
  for (u32 i = 0; i < 18; ++i) {
    const Bytes w = le32(first + i);
    b.insert(b.end(), w.begin(), w.end());
  }
  return b;
}

// File i gets i + 1 bytes of value i: none is empty and no two are alike, so a swapped pair cannot
// pass. This is enough for Files::read, which takes any bytes, but not for read_checked, whose
// colour table alone needs 702 bytes.
void install(const TempDir& dir) {
  for (std::size_t i = 0; i < ov_core::game_files::kInstallFiles.size(); ++i) {
    dir.put("INSTALHD/" + std::string(ov_core::game_files::kInstallFiles[i]), Bytes(i + 1, static_cast<u8>(i)));
  }
}

// A complete set that Presentation::read accepts; tests change one file of it. The nine assets
// differ in value, so their order can be checked. The cursor is a 4-byte word, and 0xFFFF is the
// largest value that passes.
void presentation(const TempDir& dir) {
  for (u32 i = 0; i < 9; ++i) dir.put("asset" + std::to_string(i) + ".bin", Bytes(3, static_cast<u8>(0x40 + i)));
  dir.put("input1.bin", frame_bytes(100));
  dir.put("input2.bin", frame_bytes(200));
  dir.put("surface.bin", Bytes(480000, 2));
  dir.put("keys.bin", Bytes(1024, 0xFF));
  dir.put("cache.bin", Bytes(270336, 0));
  dir.put("cursor.bin", le32(0xFFFF));
}

TEST(InstallFolder, ReadsTheNineLegacyFilesInOrder) {
  TempDir dir;
  install(dir);
  auto files = Files::read(dir.str());
  ASSERT_TRUE(files.has_value()) << files.error().message();
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(files->files[i], Bytes(i + 1, static_cast<u8>(i))) << i;
}

TEST(InstallFolder, AMissingFileEndsTheReadWithItsFileSystemError) {
  TempDir dir;
  install(dir);
  fs::remove(fs::path(dir.str()) / "INSTALHD" / "OSTVAR.SBL");
  const auto files = Files::read(dir.str());
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().kind(), Error::Kind::FileSystem);
  // Two error codes are equal only if value and category both match, so ENOENT under the system
  // category would fail here.
  EXPECT_EQ(files.error().code(), std::error_code(ENOENT, std::generic_category()));
  EXPECT_NE(files.error().message().find("OSTVAR.SBL"), std::string::npos);
}

// The number needs two digits from 01 to 25, and the variant letters allowed depend on it: 09A
// passes, 09E and 11A do not. Letter case is ignored, so monde01.eta opens MONDE01.ETA. The secret
// and the .BAK file exist on disk, so their refusal shows that the name was judged, not a missing
// file.
TEST(InstallFolder, StageFilesAreReadOnlyUnderTheirCampaignNames) {
  TempDir dir;
  dir.put("WORLD/MONDE01.ETA", Bytes{1});
  dir.put("WORLD/MONDE09A.ETA", Bytes{9, 0xA});
  dir.put("WORLD/MONDE25.ETA", Bytes{25});
  dir.put("secret.txt", Bytes{0xEE});
  dir.put("WORLD/MONDE01.ETA.BAK", Bytes{0xBB});

  struct Case {
    const char* name;
    Bytes bytes;  // empty: refused by name
  };
  const std::vector<Case> cases = {
      {"monde01.eta", {1}},    {"MONDE09a.ETA", {9, 0xA}},
      {"MONDE25.ETA", {25}},   {"MONDE26.ETA", {}},
      {"MONDE00.ETA", {}},     {"MONDE09E.ETA", {}},
      {"MONDE11A.ETA", {}},    {"MONDE1.ETA", {}},
      {"MONDE01.ETA.BAK", {}}, {"", {}},
      {"../secret.txt", {}},   {"MONDE/.ETA", {}},
      {"MONDE0/.ETA", {}},     {"../MONDE01.ETA", {}},
      {"MONDE01.ETA/..", {}},
  };
  for (const Case& c : cases) {
    const auto r = Files::stage_file(dir.str(), c.name);
    if (!c.bytes.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
      EXPECT_EQ(*r, c.bytes) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      ASSERT_EQ(r.error().kind(), Error::Kind::Engine) << c.name;
      // The whole engine error is compared, text and address, so a refusal for another reason does
      // not count.
      EXPECT_EQ(r.error().engine_error(),
                ov_core::EngineError::unported_callee(
                    "Mission entry requires an original MONDExx[variant].ETA filename", 0x46C1B8))
          << c.name;
    }
  }
}

TEST(InstallFolder, AValidNameWithoutItsFileIsAFileSystemError) {
  TempDir dir;
  // 17C passes the name check, and the folder has no WORLD directory at all, so the failure comes
  // from the file system; the message must still show the path tried.
  const auto r = Files::stage_file(dir.str(), "MONDE17C.ETA");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), Error::Kind::FileSystem);
  EXPECT_NE(r.error().message().find("WORLD"), std::string::npos);
}

TEST(InstallFolder, AStageFromTheFolderIsTheMissionStartOfItsFiles) {
  TempDir dir;
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  // The list holds pointers, not copies, so cd must live as long as the list.
  const std::vector<std::pair<const char*, const Bytes*>> files = {{"OSTVAR.EXE", &cd.exe},
                                                                   {"OSTVAR.INI", &cd.ini},
                                                                   {"OSTVAR.RUL", &cd.rul},
                                                                   {"OSTVAR.SBL", &cd.sbl},
                                                                   {"TABLEAU.COL", &cd.tableau_col},
                                                                   {"COULEUR.MAP", &cd.couleur_map},
                                                                   {"PLATGAME.PIE", &cd.platgame_pie},
                                                                   {"MONSTRE.INI", &cd.monstre},
                                                                   {"TEXTES.TXT", &cd.textes}};
  for (const auto& [name, bytes] : files) dir.put(std::string("INSTALHD/") + name, *bytes);
  dir.put("WORLD/MONDE02.ETA", cd.monde02);
  auto read = Files::read(dir.str());
  ASSERT_TRUE(read.has_value());
  const ov_core::mission_boot::BootSettings settings{7, 9, 0x3C};

  // The folder gives what mission entry gives for the same bytes, the same
  // image or the same error.
  const auto stage =
      ov_core::stage_name::Stage::parse(ov_core::ByteView(reinterpret_cast<const u8*>("MONDE02.ETA"), 11));
  ASSERT_TRUE(stage.has_value());
  // The seven install files go in by position, and the monster settings and texts follow the stage
  // bytes. All are byte buffers, so two swapped arguments would still compile.
  const auto expected = ov_core::mission_entry::load_stage(
      {cd.exe, cd.ini, cd.rul, cd.sbl, cd.tableau_col, cd.couleur_map, cd.platgame_pie}, settings, *stage, cd.monde02,
      cd.monstre, cd.textes);
  // The lower-case name must lead to the same stage as the parsed MONDE02.ETA. The outcomes are
  // compared with each other, so the test holds whether the synthetic stage loads or is refused,
  // as long as both ways agree.
  const auto from_folder = ov_core::from_folder::stage(*read, dir.str(), "monde02.eta", settings);
  ASSERT_EQ(from_folder.has_value(), expected.has_value());
  if (expected) {
    EXPECT_TRUE(*from_folder == *expected);
  } else {
    ASSERT_EQ(from_folder.error().kind(), Error::Kind::Engine);
    EXPECT_EQ(from_folder.error().engine_error(), expected.error());
  }

  // A name that is no stage of the campaign fails before the disk is touched.
  const auto refused = ov_core::from_folder::stage(*read, dir.str(), "MONDE26.ETA", settings);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), Error::Kind::Engine);
  // A valid name without its file is a file-system error.
  const auto missing = ov_core::from_folder::stage(*read, dir.str(), "MONDE01.ETA", settings);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), Error::Kind::FileSystem);
}

// Opening a pipe that has no writer would block the test, so a pipe must be recognised from its
// file status. A sparse file reports a huge length without taking up the disk space: 100ull << 30
// is 107374182400 bytes. The case of kStageLimit + 1 sits a single byte above the limit.
TEST(InstallFolder, PipesLoopsAndOversizedFilesAreRefusedNamingTheFileBeforeAnyRead) {
  using ov_core::game_files::kIniLimit;
  using ov_core::game_files::kStageLimit;
  enum class Plant { Fifo, Sparse, Loop };
  struct Case {
    const char* file;  // under the folder
    Plant plant;
    ov_core::u64 size;  // Sparse
    Error::Kind kind;
    std::string message;  // after "<folder>/<file>: "
  };
  const std::vector<Case> cases = {
      {"INSTALHD/OSTVAR.INI", Plant::Fifo, 0, Error::Kind::NotRegular, "a named pipe, not a regular file; not opened"},
      {"WORLD/MONDE01.ETA", Plant::Fifo, 0, Error::Kind::NotRegular, "a named pipe, not a regular file; not opened"},
      {"WORLD/MONDE01.ETA", Plant::Sparse, 100ull << 30, Error::Kind::TooLarge,
       "107374182400 bytes, above the limit of " + std::to_string(kStageLimit) + " bytes for a stage file; not read"},
      {"WORLD/MONDE01.ETA", Plant::Sparse, kStageLimit + 1, Error::Kind::TooLarge,
       std::to_string(kStageLimit + 1) + " bytes, above the limit of " + std::to_string(kStageLimit) +
           " bytes for a stage file; not read"},
      {"INSTALHD/OSTVAR.INI", Plant::Sparse, 1ull << 30, Error::Kind::TooLarge,
       "1073741824 bytes, above the limit of " + std::to_string(kIniLimit) +
           " bytes for an initialisation file; not read"},
      {"INSTALHD/OSTVAR.EXE", Plant::Sparse, 5ull << 20, Error::Kind::TooLarge,
       "5242880 bytes, above the limit of 4194304 bytes for an executable; not read"},
      {"WORLD/MONDE01.ETA", Plant::Loop, 0, Error::Kind::FileSystem, "Too many levels of symbolic links"},
      {"INSTALHD/TEXTES.TXT", Plant::Loop, 0, Error::Kind::FileSystem, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    install(dir);
    const std::string path = dir / c.file;
    // The plain file from install has to go first, because neither a pipe nor a link can be
    // created over an existing name. For a stage there is nothing to remove, which fs::remove
    // reports as false without throwing; its WORLD directory is created next.
    fs::remove(path);
    fs::create_directories(fs::path(path).parent_path());
    if (c.plant == Plant::Fifo) (void)dir.fifo(c.file);
    if (c.plant == Plant::Sparse) (void)dir.sparse(c.file, c.size);
    // The link points to its own path, so following it never reaches a file and the system gives
    // up with an error.
    if (c.plant == Plant::Loop) fs::create_symlink(path, path);
    const bool stage = std::string_view(c.file).starts_with("WORLD/");
    // Only the result that concerns the planted file is examined. An install case still needs a
    // value for r, so it asks for MONDE99.ETA, a name outside the campaign, and ignores the
    // refusal.
    const auto r = stage ? Files::stage_file(dir.str(), "MONDE01.ETA") : Files::stage_file(dir.str(), "MONDE99.ETA");
    const auto files = Files::read(dir.str());
    const Error& e = stage ? r.error() : files.error();
    EXPECT_EQ(e.kind(), c.kind) << c.file;
    EXPECT_EQ(e.message(), path + ": " + c.message) << c.file;
  }
}

TEST(InstallFolder, ColourAndMonsterFilesAreCheckedAsTheirFormatsAllow) {
  struct Case {
    const char* file;
    std::string bytes;
    std::string fault;  // empty: accepted
  };
  const std::string monsters = "[GENERAL]\nHumanOnly=0\nGROUPE0=0,0,1\nGROUPE1= 7 , 2,\n";
  const std::vector<Case> cases = {
      {"COULEUR.MAP", "", "0 bytes; a colour table holds one byte for each of the 702 tile numbers"},
      {"COULEUR.MAP", std::string(701, '\1'),
       "701 bytes; a colour table holds one byte for each of the 702 tile numbers"},
      {"COULEUR.MAP", std::string(702, '\1'), ""},
      {"MONSTRE.INI", "", "empty; a monster file holds at least its [GENERAL] section"},
      {"MONSTRE.INI", std::string("[GENERAL]\0\x13", 12), "a NUL byte at offset 9: not a text file"},
      {"MONSTRE.INI", "[MONSTRES]\nGROUPE0=1\n", "no [GENERAL] section; it holds the monster settings and groups"},
      {"MONSTRE.INI", "; monsters\n[General]\nGROUPE3=1,9\n",
       "line 3: GROUPE3 names the monster kind \"9\"; monster kinds are 0 to 7"},
      {"MONSTRE.INI", "[GENERAL]\r\nGROUPE0=1,x\r\n",
       "line 2: GROUPE0 names the monster kind \"x\"; monster kinds are 0 to 7"},
      {"MONSTRE.INI", monsters, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    install(dir);
    // The filler from install fails these format checks, so both files first get valid contents.
    // The case then overwrites one of them, which leaves it as the only file at fault.
    dir.put("INSTALHD/COULEUR.MAP", Bytes(702, 3));
    dir.put("INSTALHD/MONSTRE.INI", Bytes(monsters.begin(), monsters.end()));
    dir.put(std::string("INSTALHD/") + c.file, Bytes(c.bytes.begin(), c.bytes.end()));
    const auto files = Files::read_checked(dir.str());
    if (c.fault.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // result that holds a value.
      EXPECT_TRUE(files.has_value()) << c.file << ": " << files.error().message();
      continue;
    }
    ASSERT_FALSE(files.has_value()) << c.fault;
    EXPECT_EQ(files.error().kind(), Error::Kind::Damaged);
    EXPECT_EQ(files.error().message(), dir / (std::string("INSTALHD/") + c.file) + ": " + c.fault);
    EXPECT_TRUE(Files::read(dir.str()).has_value()) << "read alone takes any bytes";
  }
}

TEST(InstallFolder, AStartFromDamagedFilesNamesTheFileWhatIsWrongAndWhere) {
  struct Case {
    const char* file;  // under the folder
    std::function<Bytes(Bytes)> damage;
    std::string message;  // after "<folder>/<file>: "
  };
  // Keeps the first n bytes. The min stops resize from padding a file that is already shorter with
  // zeros.
  const auto cut = [](std::size_t n) {
    return [n](Bytes b) {
      b.resize(std::min(n, b.size()));
      return b;
    };
  };
  // Ignores the original bytes and replaces the whole file.
  const auto text = [](std::string t) { return [t](Bytes) { return Bytes(t.begin(), t.end()); }; };
  // The numbers in the messages follow from the cuts. 111 rule records of 20 bytes from 0x10 end
  // at 16 + 2220 = 2236 = 0x8bc. A stage cut to 0x50010 bytes has 327696, which is 36 short of
  // 0x50034. An executable of 100 bytes keeps its signature but ends before the field at 0x80 =
  // 128.
  const std::vector<Case> cases = {
      {"INSTALHD/OSTVAR.EXE", cut(100), "the file ends before the field at offset 0x80; the file is 100 bytes long"},
      {"INSTALHD/OSTVAR.EXE", text("ZM"), "no \"MZ\" signature at offset 0: not an executable"},
      {"INSTALHD/OSTVAR.INI", text("[MINE]\nDEGAT=1,2\n"),
       "line 2: the DEGAT list of [MINE] holds 2 damage values; it needs 27"},
      {"INSTALHD/OSTVAR.INI", text(""), "no DEGAT list of 27 damage values in the section [MINE]"},
      {"INSTALHD/OSTVAR.RUL", cut(20),
       "the 111 rule records from offset 0x10 end at offset 0x8bc, past the end; the file is 20 bytes long"},
      {"INSTALHD/OSTVAR.SBL", cut(0),
       "the symbol list breaks at offset 0x0: an entry, or the name it points to, lies past the end, or the end entry "
       "0xffffffff is missing; the file is 0 bytes long"},
      {"INSTALHD/TABLEAU.COL", cut(701),
       "701 bytes; the obstacle table holds one byte for each of the 702 tile numbers"},
      {"INSTALHD/PLATGAME.PIE", cut(8),
       "the file ends before the colour count at offset 0x7; the file is 8 bytes long"},
      {"WORLD/MONDE02.ETA", cut(0x50010),
       "the file ends inside the map layers and the start block (they end at 0x50034) at offset 0x0; the file is "
       "327696 bytes long"},
      {"WORLD/MONDE02.ETA",
       [](Bytes b) {
         // The entry size sits in the last 2 bytes before 0x50034, low byte first. For 204 the
         // high byte is 0, so changing the low byte alone turns the size into 7.
         b[0x50032] = 7;
         return b;
       },
       "offset 0x50032: structure entry size 7; it must be 204"},
  };
  const ov_test::SyntheticCd cd = ov_test::synthetic_cd();
  for (const Case& c : cases) {
    TempDir dir;
    std::string error;
    // Each case writes its own full set, so damage from one case does not carry over to the next.
    ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path(), error)) << error;
    const std::string path = dir / c.file;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The file is
    // read in full before put overwrites it.
    const Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir.put(c.file, c.damage(original));
    const auto r = ov_core::from_folder::stage(dir.str(), "MONDE02.ETA", {});
    ASSERT_FALSE(r.has_value()) << c.file;
    EXPECT_EQ(r.error().kind(), Error::Kind::Engine) << c.file;
    EXPECT_TRUE(r.error().engine_error().has_value()) << "the engine's error is kept";
    EXPECT_EQ(r.error().message(), path + ": " + c.message);
  }
  // A rule naming a routine the symbol file does not list: the symbol file is named.
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ov_test::write_synthetic_cd(dir.path(), error)) << error;
  std::ifstream in(dir / "INSTALHD/OSTVAR.RUL", std::ios::binary);
  Bytes rul((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name = "I_RegraDorme";
  const auto at = std::search(rul.begin(), rul.end(), name.begin(), name.end());
  // Without a match, at + 2 would lie past the end of the buffer. The patch swaps one letter and
  // keeps the length, so no offset in the rule file moves.
  ASSERT_NE(at, rul.end());
  *(at + 2) = 'Z';
  dir.put("INSTALHD/OSTVAR.RUL", rul);
  const auto r = ov_core::from_folder::stage(dir.str(), "MONDE02.ETA", {});
  ASSERT_FALSE(r.has_value());
  // A search with rfind limited to position 0 can match only at the start, so this checks a
  // prefix; what follows "that rule " is left open.
  EXPECT_EQ(r.error().message().rfind(
                dir / "INSTALHD/OSTVAR.SBL" + ": no symbol \"I_ZegraDorme\", the routine that rule ", 0),
            0u)
      << r.error().message();
}

TEST(PresentationFolder, ReadsAssetsSurfaceCacheCursorAndBothFrameInputs) {
  TempDir dir;
  presentation(dir);
  auto p = Presentation::read(dir.str());
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(p->cursor, 0xFFFF);
  EXPECT_EQ(p->surface.size(), 480000u);
  EXPECT_EQ(p->keys.size(), 1024u);
  EXPECT_EQ(p->cache.size(), 270336u);
  // The assets sit behind a pointer, which must be non-null before the next line follows it. Asset
  // 8 holds 0x40 + 8 = 0x48.
  ASSERT_NE(p->assets, nullptr);
  EXPECT_EQ((*p->assets)[8], Bytes(3, 0x48));
  EXPECT_EQ(p->input1.words[0], 100u);
  EXPECT_EQ(p->input2.words[17], 217u);
}

TEST(PresentationFolder, MalformedFilesAreRefusedWithTheirErrors) {
  struct Case {
    const char* what;
    const char* file;
    Bytes bytes;  // empty: the file is removed
    Error::Kind kind;
    const char* message;  // exact text, or nullptr
  };
  // Sizes are exact: 71 and 73 bytes lie on either side of the 72 of a frame input, and 8 bytes
  // are too many for the 4-byte cursor. 65536 has the right size but is one above the largest
  // cursor value.
  const std::vector<Case> cases = {
      {"frame input of 71 bytes", "input2.bin", Bytes(71, 0), Error::Kind::Text, "expected 72-byte host FrameInput"},
      {"frame input of 73 bytes", "input1.bin", Bytes(73, 0), Error::Kind::Text, "expected 72-byte host FrameInput"},
      {"cursor of 8 bytes", "cursor.bin", Bytes(8, 0), Error::Kind::SliceSize, nullptr},
      {"cursor of 65,536", "cursor.bin", le32(65536), Error::Kind::IntegerRange, nullptr},
      {"missing asset", "asset3.bin", {}, Error::Kind::FileSystem, nullptr},
      {"missing cache", "cache.bin", {}, Error::Kind::FileSystem, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    presentation(dir);
    if (c.bytes.empty()) {
      fs::remove(fs::path(dir.str()) / c.file);
    } else {
      dir.put(c.file, c.bytes);
    }
    const auto p = Presentation::read(dir.str());
    ASSERT_FALSE(p.has_value()) << c.what;
    EXPECT_EQ(p.error().kind(), c.kind) << c.what;
    if (c.message != nullptr) {
      EXPECT_EQ(p.error().message(), c.message) << c.what;
    }
  }
}

TEST(PresentationFolder, FrameInputFilesHoldEighteenLittleEndianWords) {
  TempDir dir;
  // Four different bytes in the first word expose a wrong byte order: the file starts 04 03 02 01.
  // Word 17 is 0x01020304 + 17 = 0x01020315.
  dir.put("f.bin", frame_bytes(0x01020304));
  const auto f = ov_core::from_folder::frame_input(dir.str() + "/f.bin");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->words[0], 0x01020304u);
  EXPECT_EQ(f->words[17], 0x01020304u + 17);
}

}  // namespace

}  // namespace from_folder_test
