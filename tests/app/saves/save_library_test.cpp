/*
 * Checks the saved-game library against real folders: what it lists, how it reads a stage from a
 * companion, which labels it takes, and how it renames, trashes and tabulates games. Tests that
 * need files make a fresh folder and write games, companions and the names list straight into it,
 * often after the library object was built, so games() and names() have to look at the disk when
 * called. Moving to the Trash goes through a function handed to the constructor, which lets a test
 * fix the deletion date, fail at a chosen item or probe the folder in the middle of a move.
 * Messages and titles are compared word for word, so rewording one means changing it here too.
 */
#include "Ostvar/saves/save_library.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "Ostvar/saves/desktop_trash.hpp"
#include "common/file_io.hpp"
#include "tests/app/saves/library_fixtures.hpp"

namespace save_library_test {

namespace {

using namespace ostvar::saves;
using library_test::companion_name;
using library_test::Folder;
using library_test::put;
using library_test::put_companion;
using library_test::text_of;
using Kind = SavedGame::Kind;

// Ignores the time it is given, so that captions don't depend on when the test wrote its files.
// Its 11 characters count towards the caption that is cut in the table test.
std::string fixed_date(std::time_t) { return "14/12 18:02"; }

// A library over `folder` that moves items into `trash_root` with a fixed
// deletion date.
SaveLibrary library_with_trash(const std::string& folder, const std::string& trash_root) {
  // The root is captured by value because the library outlives this call. The function's contract
  // has three outcomes: an error text, success with the path the item got in the Trash, or success
  // without a path, which another test below uses.
  return SaveLibrary(
      folder, [trash_root](const std::string& path) -> ov_common::Expected<std::optional<std::string>, std::string> {
        auto moved = DesktopTrash(trash_root, [] { return std::string("2026-12-14T18:02:00"); }).move(path);
        if (!moved) return ov_common::fail(moved.error());
        return std::optional<std::string>(*moved);
      });
}

// The expected order is positions by number, then the quick save, the start of the stage and the
// periodic autosave. Since both 1 and 10 are present, and 11, 01 and 0 are refused, the number has
// to be in range and written without a leading zero.
TEST(SaveLibraryListing, ListsEveryKindInOrderAndIgnoresStraysCompanionsOfOthersAndTemporaries) {
  Folder f;
  for (const char* name : {"posicao-1.ovs", "posicao-10.ovs", "rapido.ovs", "inicio-fase.ovs", "autosave.ovs",
                           // strays: no slot of theirs
                           "posicao-11.ovs", "posicao-01.ovs", "Rapido.ovs", "posicao-0.ovs", "notes.txt",
                           "posicao-3.ovs.tmp-4242-1", "posicao-4.ovs.tmp.abc123"})
    put(f / name, "game");
  std::filesystem::create_directory(f / "posicao-2.ovs");  // a folder is no saved game
  // Position 1: a foreign companion sorting first, then one with a stage.
  const std::string old_view = companion_name("posicao-1.ovs", 0x00);
  const std::string view = companion_name("posicao-1.ovs", 0xab);
  // This companion holds a complete stage name, but OVVIEW2 is not a kind whose stage is read. The
  // search has to go on to the next companion, whose MONDE09A.ETA and difficulty 2 give the title
  // checked below.
  put_companion(f / old_view, "OVVIEW2\n", "MONDE05.ETA", 0);
  put_companion(f / view, "OVVIEW4\n", "MONDE09A.ETA", 2);
  // Not companions of position 1: a temporary, position 10's, a short digest.
  put(f / (view + ".tmp-4242-2"), "");
  // Both temporary endings come after .view, so a match on the start of the name alone would
  // wrongly take these files as companions.
  put(f / (view + ".tmp.Ab12Cd"), "");
  put(f / "posicao-1.ovs.abcd.view", "");
  put(f / ("posicao-1.ovs." + std::string(64, 'A') + ".view"), "");  // upper case is not the bridge's digest
  // The name of position 1 is a prefix of position 10's up to the digit 0, so this companion shows
  // that the two are kept apart.
  const std::string ten_view = companion_name("posicao-10.ovs", 0x11);
  put_companion(f / ten_view, "OVVIEW3\n", "MONDE25.ETA", 0);
  // The label of position 2 has no game to go with, as posicao-2.ovs is a folder, and must not
  // bring an entry into the listing. The entity in the first label has to come back as a plain
  // ampersand.
  put(f / "nomes.plist",
      "<plist><dict><key>1</key><string>Base &amp; norte</string><key>2</key><string>x</string>"
      "</dict></plist>");

  const auto games = SaveLibrary(f.path()).games();
  // Later lines index up to games[4], so a wrong count must end the test here.
  ASSERT_EQ(games.size(), 5u);
  const std::vector<Kind> kinds = {Kind::named(1), Kind::named(10), Kind::quick(), Kind::stage_start(),
                                   Kind::periodic()};
  // Position 10 has no entry in the list and gets a name made from its number. The other three
  // kinds have fixed names.
  const std::vector<std::string> names = {"Base & norte", "Posição 10", "Salvamento rápido",
                                          "Início da fase · salvamento automático", "Salvamento automático"};
  for (std::size_t i = 0; i < games.size(); ++i) {
    EXPECT_EQ(games[i].kind, kinds[i]) << i;
    EXPECT_EQ(games[i].name, names[i]) << i;
    EXPECT_EQ(games[i].file, f / (games[i].slot() + ".ovs"));
    // The index follows the order above: 0 and 1 are the numbered positions, the ones a player can
    // name, and 3 is the start of the stage.
    EXPECT_EQ(games[i].can_rename(), i < 2);
    EXPECT_EQ(games[i].is_stage_start(), i == 3);
    EXPECT_NE(games[i].date, 0);
  }
  // Both companions are listed, including the one whose stage can't be read, because trash() moves
  // what is in views and would otherwise leave that file behind.
  EXPECT_EQ(games[0].views, (std::vector<std::string>{f / old_view, f / view}));
  EXPECT_EQ(games[0].mission, "MONDE09A.ETA");
  EXPECT_EQ(games[0].difficulty, 2u);
  EXPECT_EQ(games[0].stage_title(), "Fase 9A · Difícil");
  EXPECT_EQ(games[1].views, std::vector<std::string>{f / ten_view});
  EXPECT_EQ(games[1].stage_title(), "Fase 25 · Fácil");
  // A game without companions is still listed. It has no mission, and the title falls back to the
  // text for an unknown stage.
  EXPECT_TRUE(games[2].views.empty());
  EXPECT_FALSE(games[2].mission.has_value());
  EXPECT_EQ(games[2].stage_title(), "Fase desconhecida");
}

// A folder that does not exist is treated like an empty one and is no error, so a player who has
// never saved gets an empty list.
TEST(SaveLibraryListing, AnEmptyOrMissingFolderListsNothingAndGivesAZeroTable) {
  Folder f;
  for (const std::string& folder : {f.path(), f / "absent"}) {
    const SaveLibrary library(folder);
    EXPECT_TRUE(library.games().empty());
    const auto table = library.front_end_slot_table(fixed_date);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

TEST(SaveLibraryStage, ReadsOnlyCompanionsOfKnownKindsWithAStageName) {
  Folder f;
  struct Case {
    const char* magic;
    std::string mission;
    std::uint64_t size;
    std::optional<CompanionStage> expected;
  };
  // The stage takes 20 bytes from the offset: 16 for the name, padded with zeros, and 4 for the
  // difficulty, lowest byte first. A file that ends right there is long enough, and one byte less
  // cuts the difficulty and gives no stage.
  const std::uint64_t whole = kCompanionStageOffset + 20;
  const std::vector<Case> cases = {
      {"OVVIEW4\n", "MONDE01.ETA", 0, CompanionStage{"MONDE01.ETA", 1}},
      {"OVVIEW3\n", "MONDE12B.ETA", whole, CompanionStage{"MONDE12B.ETA", 1}},
      {"OVVIEW2\n", "MONDE01.ETA", 0, std::nullopt},          // an older kind
      {"OVVIEW4\n", "MONDE01.ETA", whole - 1, std::nullopt},  // cut inside the difficulty
      {"OVVIEW4\n", "MONDX01.ETA", 0, std::nullopt},
      {"OVVIEW4\n", "MONDE01.ETB", 0, std::nullopt},
      {"OVVIEW4\n", "MONDE01AB.ETA", 0, std::nullopt},  // 13 characters
      {"OVVIEW4\n", "MONDE1.ETA", 0, std::nullopt},     // 10 characters
      {"OVVIEW4\n", "MONDE05B.ETA", 0, std::nullopt},   // no versions of stage 5
      {"OVVIEW4\n", "MONDE26.ETA", 0, std::nullopt},    // no stage 26
      {"OVVIEW4\n", "", 0, std::nullopt},
  };
  // The same path is written again in each round. put_companion truncates it on opening, so no
  // bytes of a longer companion before it can reach the next case.
  for (const Case& c : cases) {
    const std::string path = f / "view";
    put_companion(path, c.magic, c.mission, 1, c.size);
    EXPECT_EQ(SaveLibrary::stage(path), c.expected) << c.magic << c.mission << " " << c.size;
  }
  EXPECT_EQ(SaveLibrary::stage(f / "absent"), std::nullopt);
  EXPECT_EQ(SaveLibrary::stage(f.path()), std::nullopt);  // a folder
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that lost its
  // protection against this would hang the test here instead of failing a check.
  ASSERT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(SaveLibrary::stage(f / "pipe"), std::nullopt);  // a pipe without a writer is not waited on
}

// A title is made from the two digits without their leading zero, the version letter if there is
// one, and the difficulty word. The name may be in lower case, and the letter still comes out as a
// capital.
TEST(SaveLibraryStage, StageTitles) {
  struct Case {
    std::optional<std::string> mission;
    std::optional<u32> difficulty;
    const char* title;
  };
  // Difficulties 0, 1 and 2 have words. With 3, or with none, the title is just the stage, so
  // MONDE07.ETA gives Fase 7 and not an unknown stage.
  const std::vector<Case> cases = {
      {"MONDE01.ETA", 1u, "Fase 1 · Normal"},
      {"MONDE01.ETA", 0u, "Fase 1 · Fácil"},
      {"MONDE17C.ETA", 2u, "Fase 17C · Difícil"},
      {"MONDE07.ETA", 3u, "Fase 7"},
      {"MONDE07.ETA", std::nullopt, "Fase 7"},
      {std::nullopt, std::nullopt, "Fase desconhecida"},
      {"MONDE1.ETA", 1u, "Fase desconhecida"},
      {"MONDEx1.ETA", 1u, "Fase desconhecida"},
      {"monde09b.eta", 1u, "Fase 9B · Normal"},
      // Names the grammar of stage names does not take name no stage.
      {"MOND.01A.ETA", 1u, "Fase desconhecida"},
      {"MONDE05B.ETA", 1u, "Fase desconhecida"},
      {"MONDE26.ETA", 1u, "Fase desconhecida"},
  };
  for (const Case& c : cases) EXPECT_EQ(stage_title(c.mission, c.difficulty), c.title) << c.mission.value_or("-");
}

// White space is trimmed at the ends and turned into plain spaces inside, what XML can't hold is
// replaced by U+FFFD, and the result is cut at 80 characters. A label with nothing left is
// refused.
TEST(SaveLibraryNames, TheLabelRule) {
  struct Case {
    std::string text;
    std::string label;  // empty: refused
  };
  const std::string e_acute = "e\xCC\x81";  // e and a combining acute accent: one character
  // The case of 85 accented letters fixes what counts as a character. Each is 3 bytes and 2 code
  // points, and 80 must remain, which is 240 bytes. A cut at 80 code points would leave 40 of
  // them, and a cut at 80 bytes would split one.
  const std::vector<Case> cases = {
      {"  Base norte \n", "Base norte"},
      {" \t\n\xC2\xA0\xE3\x80\x80 ", ""},  // white space only, no-break and ideographic spaces included
      {std::string(100, 'x'), std::string(80, 'x')},
      {[&] {
         std::string s;
         for (int i = 0; i < 85; ++i) s += e_acute;
         return s;
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += e_acute;
         return s;
       }()},
      {"dois\nlinhas\tcom tab", "dois linhas com tab"},
      {"a\x01z", "a\xEF\xBF\xBDz"},  // a control character XML cannot hold
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"<Fase & \"um\">", "<Fase & \"um\">"},
  };
  for (const Case& c : cases) {
    const auto label = SaveLibrary::valid_name(c.text);
    // The empty label in the table stands for a refusal, since the rule never gives an empty label
    // as a success.
    if (c.label.empty()) {
      ASSERT_FALSE(label) << c.text;
      EXPECT_EQ(label.error().kind, LibraryError::Kind::empty_name);
      EXPECT_EQ(label.error().description, "Digite um nome para a partida.");
    } else {
      ASSERT_TRUE(label) << c.text;
      EXPECT_EQ(*label, c.label);
    }
  }
}

// The three refusals are brought on one after another, so that the order of the checks shows:
// kind, then presence on disk, then label.
TEST(SaveLibraryRename, RefusesOtherKindsFirstThenMissingGamesThenEmptyLabels) {
  Folder f;
  const SaveLibrary library(f.path());
  // Built by hand and not taken from games(), which would not list a game whose file is missing.
  SavedGame quick{Kind::quick(), f / "rapido.ovs", {}, 0, "Salvamento rápido", {}, {}};
  auto r = library.rename(quick, "x");  // the file does not exist: the kind is refused first
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "Só as partidas das posições 1 a 10 têm nome.");

  // The message quotes the name carried by this object. There is no names list in the folder that
  // it could have come from.
  SavedGame third{Kind::named(3), f / "posicao-3.ovs", {}, 0, "Minha base", {}, {}};
  r = library.rename(third, "y");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "A partida “Minha base” não está mais na pasta de partidas salvas.");

  // With the file in place the blank label is the one thing left to refuse. The check on
  // names_url() shows that a refused rename does not create the list.
  put(third.file, "game");
  r = library.rename(third, "   ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LibraryError::Kind::empty_name);
  EXPECT_FALSE(std::filesystem::exists(library.names_url()));
}

TEST(SaveLibraryRename, StoresTheLabelAndKeepsTheOtherEntries) {
  Folder f;
  const SaveLibrary library(f / "Partidas");
  std::filesystem::create_directories(f / "Partidas");
  put(library.url("posicao-3"), "game");
  // Neither entry belongs to the game being renamed: 7 has no file in the folder and extra is not
  // a position at all. Renaming rewrites the list, so both must be carried over.
  put(library.names_url(),
      "<plist><dict><key>7</key><string>sete</string><key>extra</key><string>kept</string>"
      "</dict></plist>");
  const auto game = library.games().at(0);
  // The label has markup characters, quotes and a four-byte character, all of which must survive
  // being written as XML and read back. The spaces around it are trimmed before it is stored.
  const auto r = library.rename(game, "  <Ponte & \"rio\"> \xF0\x9F\x8C\x89 ");
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(*r, "<Ponte & \"rio\"> \xF0\x9F\x8C\x89");
  // Read again from the disk, so this checks the file written and not just the returned label.
  // Keys are the position numbers as text.
  EXPECT_EQ(library.names(), (SlotNames{{"3", *r}, {"7", "sete"}, {"extra", "kept"}}));
  EXPECT_EQ(library.games().at(0).name, *r);
}

// The list is well-formed XML, but the value for 2 is not a string. The listing can do without
// labels, whereas a rename would have to write the list anew and would lose the label um of
// position 1, so it refuses.
TEST(SaveLibraryRename, ADamagedListIsRefusedAndLeftAsItIs) {
  Folder f;
  const SaveLibrary library(f.path());
  put(library.url("posicao-2"), "game");
  const std::string damaged =
      "<plist><dict><key>1</key><string>um</string><key>2</key><integer>2</integer></dict></plist>";
  put(library.names_url(), damaged);
  const auto game = library.games().at(0);
  EXPECT_EQ(game.name, "Posição 2");  // a damaged list reads as empty for the listing
  const auto r = library.rename(game, "novo");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LibraryError::Kind::names_file);
  // The message has to name both the file and the element that could not be read, so that the
  // player can find and mend it.
  EXPECT_NE(r.error().description.find(library.names_url()), std::string::npos) << r.error().description;
  EXPECT_NE(r.error().description.find("<integer>"), std::string::npos) << r.error().description;
  EXPECT_EQ(text_of(library.names_url()), damaged);
}

TEST(SaveLibraryRename, AGameWithPathsOutsideTheFolderIsRefused) {
  Folder f;
  const SaveLibrary library(f / "saves");
  // Both the file outside and the real posicao-1.ovs exist, so the refusal can't come from a
  // missing game. It has to come from the path not being the one this slot has in the folder.
  put(f / "elsewhere.ovs", "game");
  put(library.url("posicao-1"), "game");
  SavedGame forged{Kind::named(1), f / "elsewhere.ovs", {}, 0, "x", {}, {}};
  const auto r = library.rename(forged, "y");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LibraryError::Kind::outside);
}

TEST(SaveLibraryTrash, MovesTheGameAndItsCompanionsWithInfoFilesAndDropsTheLabel) {
  Folder f;
  // The space in the folder's name is there for the info file, where Path is percent-encoded and
  // must show Meus%20jogos.
  const std::string saves = f / "Meus jogos";
  const SaveLibrary library = library_with_trash(saves, f / "Trash");
  put(library.url("posicao-4"), "game");
  const std::string view = companion_name("posicao-4.ovs", 0x4c);
  put_companion(saves + "/" + view, "OVVIEW4\n", "MONDE02.ETA", 1);
  // Position 5 is the bystander: its file and its label must still be there after position 4 has
  // gone.
  put(library.url("posicao-5"), "other");
  put(library.names_url(),
      "<plist><dict><key>4</key><string>quatro</string><key>5</key><string>cinco</string>"
      "</dict></plist>");
  const auto game = library.games().at(0);
  ASSERT_EQ(game.views.size(), 1u);

  const auto moved = library.trash(game);
  ASSERT_TRUE(moved) << moved.error().description;
  // The game comes first and its companions after it, the same order in which they are moved.
  EXPECT_EQ(*moved, (std::vector<std::string>{f / "Trash/files/posicao-4.ovs", f / "Trash/files/" + view}));
  EXPECT_EQ(f.names("Trash/files"), (std::set<std::string>{"posicao-4.ovs", view}));
  EXPECT_EQ(f.names("Trash/info"), (std::set<std::string>{"posicao-4.ovs.trashinfo", view + ".trashinfo"}));
  // The expected text uses f.path() as it stands, so this holds as long as the path of the
  // temporary folder has no characters that need encoding.
  EXPECT_EQ(text_of(f / "Trash/info/posicao-4.ovs.trashinfo"),
            "[Trash Info]\nPath=" + f.path() + "/Meus%20jogos/posicao-4.ovs\nDeletionDate=2026-12-14T18:02:00\n");
  EXPECT_EQ(text_of(f / "Trash/files/posicao-4.ovs"), "game");
  EXPECT_EQ(library.names(), (SlotNames{{"5", "cinco"}}));
  ASSERT_EQ(library.games().size(), 1u);
  EXPECT_EQ(library.games().at(0).kind, Kind::named(5));

  // The same name again takes another name in the Trash.
  put(library.url("posicao-4"), "again");
  // The counter goes before the extension, giving posicao-4.2.ovs, and the info file follows the
  // new name. This second game has no companion, so a single path is returned.
  const auto again = library.trash(library.games().at(0));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, std::vector<std::string>{f / "Trash/files/posicao-4.2.ovs"});
  EXPECT_TRUE(std::filesystem::exists(f / "Trash/info/posicao-4.2.ovs.trashinfo"));
}

// The folder is held while a game and its companions move to the Trash, so
// that a save committing meanwhile never takes the companions of the game
// half moved for ones a killed save left; a folder another program holds is
// not waited for beyond a moment.
TEST(SaveLibraryTrash, TheFolderIsHeldWhileAGameAndItsCompanionsMove) {
  // The first round shows that trash() takes the hold itself. In the second the hold is already
  // taken, so the point there is that trash() goes ahead and succeeds all the same.
  for (const bool held_elsewhere : {false, true}) {
    SCOPED_TRACE(held_elsewhere ? "the folder held by another program" : "the folder free");
    Folder f;
    const std::string saves = f / "saves";
    std::vector<bool> held_while_moving;
    const SaveLibrary library(
        saves, [&](const std::string& path) -> ov_common::Expected<std::optional<std::string>, std::string> {
          int error = 0;
          // Probes from inside the move by trying to take the hold without waiting. Just
          // EWOULDBLOCK counts as held, since another error, such as a missing folder, would also
          // make the attempt fail.
          held_while_moving.push_back(
              !ov_common::file_io::FolderHold::take(saves, ov_common::file_io::FolderHold::Wait::no, &error) &&
              error == EWOULDBLOCK);
          // Deletes the item instead of moving it and reports success without a path, which the
          // library has to accept.
          std::filesystem::remove(path);
          return std::optional<std::string>();
        });
    put(library.url("posicao-2"), "game");
    // Plain text is enough here, because a companion belongs to its game by its file name and not
    // by its contents.
    put(saves + "/" + companion_name("posicao-2.ovs", 1), "view");
    std::optional<ov_common::file_io::FolderHold> other;
    if (held_elsewhere) other = ov_common::file_io::FolderHold::take(saves, ov_common::file_io::FolderHold::Wait::no);
    ASSERT_TRUE(library.trash(library.games().at(0)));
    // One entry for the game and one for its companion, so the hold has to last from the first
    // item to the last.
    EXPECT_EQ(held_while_moving, std::vector<bool>(2, true));
    EXPECT_TRUE(library.games().empty());
    // The hold of the test itself must go first, or the check below would fail in the second round
    // whatever trash() did.
    other.reset();
    // Let go afterwards.
    EXPECT_TRUE(ov_common::file_io::FolderHold::take(saves, ov_common::file_io::FolderHold::Wait::no).has_value());
  }
}

TEST(SaveLibraryTrash, APositionWithoutALabelLeavesTheListUntouched) {
  Folder f;
  const SaveLibrary library = library_with_trash(f / "saves", f / "Trash");
  put(library.url("posicao-6"), "game");
  // Compared byte for byte afterwards, so even a rewrite with the same entries in another layout
  // would show.
  const std::string list = "<plist><dict><key>1</key><string>um</string></dict></plist>";  // not as we write it
  put(library.names_url(), list);
  ASSERT_TRUE(library.trash(library.games().at(0)));
  EXPECT_EQ(text_of(library.names_url()), list);
  // Nor is a damaged list touched.
  put(library.url("posicao-1"), "game");
  put(library.names_url(), "<plist><dict><key>1</key>");
  // Unlike a rename, moving to the Trash does not depend on the list being readable: the game goes
  // and the damaged file stays as it is.
  ASSERT_TRUE(library.trash(library.games().at(0)));
  EXPECT_EQ(text_of(library.names_url()), "<plist><dict><key>1</key>");
}

// The Trash fails at one item: the items before it are in the Trash, the
// others where they were; the folder never lists a game without its
// companion, and putting back what moved gives the loadable pair again.
TEST(SaveLibraryTrash, AFailureHalfWayNeverLeavesAListedGameWithoutItsCompanion) {
  // The value is the index of the item the Trash refuses: 0 is the game, 1 and 2 are its
  // companions in order of digest.
  for (std::size_t failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    Folder f;
    const std::string saves = f / "saves";
    std::size_t calls = 0;
    const SaveLibrary library(
        saves, [&](const std::string& path) -> ov_common::Expected<std::optional<std::string>, std::string> {
          // The counter goes up on every call, refused or not. With failing at 1, the game moves,
          // the first companion is refused, and the second must not be tried.
          if (calls++ == failing) return ov_common::fail(std::string("No space left on device"));
          auto moved = DesktopTrash(f / "Trash", [] { return std::string("2026-12-14T18:02:00"); }).move(path);
          if (!moved) return ov_common::fail(moved.error());
          return std::optional<std::string>(*moved);
        });
    put(library.url("posicao-2"), "game");
    const std::string first = companion_name("posicao-2.ovs", 0x01), second = companion_name("posicao-2.ovs", 0x02);
    put_companion((std::filesystem::path(saves) / first).string(), "OVVIEW4\n", "MONDE02.ETA", 1);
    put_companion((std::filesystem::path(saves) / second).string(), "OVVIEW4\n", "MONDE02.ETA", 1);
    put(library.names_url(), "<plist><dict><key>2</key><string>dois</string></dict></plist>");
    const auto game = library.games().at(0);
    // The game has to move first. Once it is gone nothing is listed, whereas moving a companion
    // first and then failing would leave a listed game that lacks it.
    const std::vector<std::string> items = {"posicao-2.ovs", first, second};

    const auto result = library.trash(game);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LibraryError::Kind::trash);
    EXPECT_EQ(result.error().description,
              "Não foi possível mover “" + items[failing] + "” para a Lixeira: No space left on device");
    // Items before the failing one have left the folder and the rest are still there: with failing
    // at 2, just the second companion remains.
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(std::filesystem::exists(saves + "/" + items[i]), i >= failing) << items[i];
    // The label stays while anything is left behind.
    EXPECT_EQ(library.names().at("2"), "dois");
    const auto listed = library.games();
    if (failing == 0) {
      ASSERT_EQ(listed.size(), 1u);  // nothing moved
      // Compares the whole entry, so the views, stage and name must be as they were before the
      // attempt.
      EXPECT_EQ(listed[0], game);
      continue;
    }
    EXPECT_TRUE(listed.empty());
    // Putting back what moved finds every companion beside its game.
    for (std::size_t i = 0; i < failing; ++i)
      std::filesystem::rename(f / ("Trash/files/" + items[i]), saves + "/" + items[i]);
    const auto restored = library.games();
    ASSERT_EQ(restored.size(), 1u);
    // Holds whichever item failed: the companions put back and those that never moved together
    // give the same list in the same order.
    EXPECT_EQ(restored[0].views, game.views);
  }
}

TEST(SaveLibraryTrash, RefusesMissingGamesAndPathsOutsideTheFolder) {
  Folder f;
  const SaveLibrary library = library_with_trash(f / "saves", f / "Trash");
  // The file is not written yet, so this first attempt is refused as missing, before any path is
  // looked at.
  SavedGame gone{Kind::periodic(), library.url("autosave"), {}, 0, "Salvamento automático", {}, {}};
  auto r = library.trash(gone);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "A partida “Salvamento automático” não está mais na pasta de partidas salvas.");

  put(library.url("autosave"), "game");
  put(f / "precious.txt", "keep");
  // Three ways for a companion to be wrong: a file outside the folder, a path that starts with the
  // folder but leaves it through dot-dot, and a name inside the folder that belongs to another
  // game.
  for (const std::string& view :
       {f / "precious.txt", f / "saves/../precious.txt", f / ("saves/" + companion_name("rapido.ovs", 0x33))}) {
    SavedGame forged = gone;
    forged.views = {view};
    r = library.trash(forged);
    ASSERT_FALSE(r) << view;
    EXPECT_EQ(r.error().kind, LibraryError::Kind::outside) << view;
  }
  // The game would be the first to move, so its presence shows that all paths are checked before
  // anything is touched. The Trash folder has not even been created.
  EXPECT_TRUE(std::filesystem::exists(library.url("autosave")));
  EXPECT_TRUE(std::filesystem::exists(f / "precious.txt"));
  EXPECT_FALSE(std::filesystem::exists(f / "Trash"));
}

// A position has a record of 33 bytes: one byte that is 1 when there is a game, then 32 bytes for
// a caption that ends in a zero. The caption is the label, a dash and the date.
TEST(SaveLibraryTable, CaptionsFromTheListInTheLegacyCodePage) {
  Folder f;
  const SaveLibrary library(f.path());
  put(library.url("posicao-1"), "game");
  put(library.url("posicao-3"), "game");
  put(library.url("posicao-10"), "game");
  put(library.url("rapido"), "game");
  put(library.names_url(),
      "<plist><dict><key>1</key><string>Ação</string><key>3</key><string>Um nome bem comprido demais</string>"
      "<key>10</key><string>\xE2\x82\xAC \xE6\x97\xA5</string></dict></plist>");
  const auto table = library.front_end_slot_table(fixed_date);
  auto caption = [&](std::size_t position) {
    // Records start at (position - 1) * 33 and the caption one byte later, so position 3 has its
    // caption at byte 67. The length is bounded to 32 so that a caption without its zero can't run
    // into the next record.
    const char* at = reinterpret_cast<const char*>(table.data() + (position - 1) * 33 + 1);
    return std::string(at, strnlen(at, 32));
  };
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(caption(1), "A\xE7\xE3o - 14/12 18:02");
  // The 27 characters of the label, 3 for the dash and its spaces and 11 for the date make 41. The
  // cut at 31 leaves just the first digit of the date.
  EXPECT_EQ(caption(3), std::string("Um nome bem comprido demais - 14").substr(0, 31));
  // The bytes are those of Windows-1252, where the euro sign is 0x80. The Japanese character has
  // no place in it and becomes a question mark.
  EXPECT_EQ(caption(10), "\x80 ? - 14/12 18:02");
  // A position without a game must be zero throughout, not just in its first byte.
  for (std::size_t position : {2u, 4u, 5u, 6u, 7u, 8u, 9u})
    for (std::size_t i = 0; i < 33; ++i) EXPECT_EQ(table[(position - 1) * 33 + i], 0) << position;
  EXPECT_EQ(table[2 * 33 + 32], 0);  // a full caption still ends in a zero
}

}  // namespace

}  // namespace save_library_test
