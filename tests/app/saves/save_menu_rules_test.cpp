/*
 * Checks the rules that switch the save menus on and off and the Portuguese texts those menus
 * show. Each test builds plain values (menu flags, a label map, a saved game), passes them to free
 * functions or small state structs, and compares the result with a literal. No game session, disk
 * or clock takes part, so a failure points at a rule or a wording. The texts are matched whole, so
 * a changed accent, dot or space breaks a test.
 */
#include "Ostvar/saves/save_menu_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace save_menu_rules_test {

namespace {

using namespace ostvar::saves;

TEST(SaveMenuRules, EnablingFollowsTheWindowTheFlagsAndTheSavedGame) {
  struct Case {
    MenuState state;
    bool exists;
    bool save, load;
  };
  // The inner braces fill MenuState in declaration order and all its values here are booleans, so
  // reordering its members would change what a row means without a compile error. Rows that give
  // four values leave the fifth at its default.
  const Case cases[] = {
      {{false, false, false, false}, true, false, false},  // no window
      {{true, false, false, false}, true, true, true},
      {{true, false, false, false}, false, true, false},       // nothing to load
      {{true, true, false, false}, true, false, false},        // validation
      {{true, false, true, false}, true, false, false},        // recording
      {{true, false, false, true}, true, false, false},        // another operation
      {{true, false, false, false, true}, true, false, true},  // the legacy main menu: loads only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.state.save_enabled(), c.save);
    EXPECT_EQ(c.state.load_enabled(c.exists), c.load);
  }
}

TEST(SaveMenuRules, TheManagerOpensOnlyOverAVisibleIdleWindowOutsideTheLegacyLists) {
  // The one state in which the manager may open. Every refusal below, except the last, copies it
  // and changes a single field, so that field alone explains the result.
  ManagerState open;
  open.menus.window = true;
  open.window_visible = true;
  EXPECT_TRUE(manager_available(open));
  for (const std::uint32_t screen : {12u, 13u, 14u}) {
    ManagerState s = open;
    s.front_end_screen = screen;
    EXPECT_FALSE(manager_available(s)) << screen;
  }
  // Screen 11 lies just below the refused 12 to 14, which shows that an open front-end screen does
  // not close the manager by itself.
  ManagerState other_screen = open;
  other_screen.front_end_screen = 11;
  EXPECT_TRUE(manager_available(other_screen));
  ManagerState s = open;
  s.menus.in_progress = true;
  EXPECT_FALSE(manager_available(s));
  // Starting again from the open state matters: with in_progress still set, the next check would
  // pass whatever manager_open did.
  s = open;
  s.manager_open = true;
  EXPECT_FALSE(manager_available(s));
  s = open;
  s.window_has_sheet = true;
  EXPECT_FALSE(manager_available(s));
  s = open;
  s.window_visible = false;
  EXPECT_FALSE(manager_available(s));
  s = open;
  s.menus.recording = true;
  EXPECT_FALSE(manager_available(s));
  EXPECT_FALSE(manager_available(ManagerState{}));
}

TEST(SaveMenuRules, TitlesShowTheLabelOrTheDefaultAndTheDateOrEmpty) {
  // Keys are position numbers without padding. Position 2 must find "2" and pass over "02", while
  // position 1 has no entry and falls back to its default title.
  const SlotNames names = {{"2", "Base norte"}, {"02", "zero à esquerda"}};
  EXPECT_EQ(slot_title(names, 1, std::nullopt), "Posição 1 · vazia");
  EXPECT_EQ(slot_title(names, 2, std::nullopt), "Base norte · vazia");
  EXPECT_EQ(slot_title(names, 2, std::string("14/12/2026 20:07")), "Base norte · 14/12/2026 20:07");
  EXPECT_EQ(slot_title({}, 5, std::string("d")), "Posição 5 · d");
  EXPECT_EQ(autosave_title(std::nullopt), "Salvamento automático · vazio");
  // The four numbers come out in argument order, padded to two digits and without a year: 4, 2, 9,
  // 5 gives 04/02 09:05.
  EXPECT_EQ(autosave_title(autosave_date(4, 2, 9, 5)), "Salvamento automático · 04/02 09:05");
}

TEST(SaveMenuRules, TheNamingDialogTrimsCutsAndFallsBackToThePosition) {
  EXPECT_EQ(naming_message(3), "Salvar partida · posição 3");
  EXPECT_EQ(naming_informative(true), "O salvamento desta posição será substituído. Dê um nome à partida:");
  EXPECT_EQ(naming_informative(false), "Dê um nome à partida:");
  // The stage being played names a position without a label.
  EXPECT_EQ(naming_default({}, 4, "MONDE01.ETA"), "MONDE01 · posição 4");
  EXPECT_EQ(naming_default({}, 1, "MONDE02.ETA"), "MONDE02 · posição 1");
  EXPECT_EQ(naming_default({}, 3, "MONDE03A.ETA"), "MONDE03A · posição 3");
  // A name that is not a stage's adds nothing, so the default is the plain position, as with an
  // empty name.
  EXPECT_EQ(naming_default({}, 2, "MENU"), "Posição 2");
  EXPECT_EQ(naming_default({}, 2, ""), "Posição 2");
  EXPECT_EQ(naming_default({{"4", "Minha"}}, 4, "MONDE02.ETA"), "Minha");
  struct Case {
    std::string text;
    std::string label;
  };
  // Blanks go from both ends, text that is then empty becomes the position's default name, and
  // what remains is cut to 80 characters.
  const Case cases[] = {
      {"", "Posição 2"},
      {"   \t ", "Posição 2"},
      {"\n  Ataque final \r\n", "Ataque final"},
      {std::string(90, 'x'), std::string(80, 'x')},
      // Characters, not bytes: 90 "ç" keep 80 of them.
      {[] {
         std::string s;
         // This letter takes two bytes in UTF-8, so the input is 180 bytes long. A cut at 80 bytes
         // would leave 40 letters instead of the 80 expected.
         for (int i = 0; i < 90; ++i) s += "ç";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += "ç";
         return s;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(naming_label(c.text, 2), c.label) << c.text;
}

TEST(SaveMenuRules, ALabelReplacesOnlyItsPositionsEntry) {
  // The key "outra" is no position number; it must survive the change, as must the label of
  // position 1.
  const SlotNames before = {{"1", "um"}, {"3", "três"}, {"outra", "fica"}};
  const SlotNames after = with_label(before, 3, "novo");
  EXPECT_EQ(after, (SlotNames{{"1", "um"}, {"3", "novo"}, {"outra", "fica"}}));
  EXPECT_EQ(with_label({}, 10, "dez"), (SlotNames{{"10", "dez"}}));
}

TEST(SaveMenuRules, TheTrashTextWarnsAboutTheStageStartAutosaveFirst) {
  SavedGame named;
  named.kind = SavedGame::Kind::named(1);
  named.mission = "MONDE01.ETA";
  named.difficulty = 1;
  // Both kinds of save end with this text. It opens with a full stop because it follows the date
  // directly.
  const std::string tail =
      ". A partida vai para a Lixeira; enquanto a Lixeira não for esvaziada, ela pode ser recuperada pelo "
      "gerenciador de arquivos, junto do arquivo .view.";
  EXPECT_EQ(trash_informative(named, "DATA"), named.stage_title() + " · DATA" + tail);
  SavedGame start = named;
  // Only the kind changes, so the extra paragraph in front can come from nothing else.
  start.kind = SavedGame::Kind::stage_start();
  EXPECT_EQ(trash_informative(start, "DATA"),
            "Este é o salvamento automático do início da fase. Sem ele, Carregar partida ▸ Início da fase fica "
            "indisponível até a próxima fase começar.\n\n" +
                start.stage_title() + " · DATA" + tail);
  EXPECT_EQ(trash_message("Base"), "Apagar “Base”?");
  EXPECT_EQ(rename_message("Base"), "Renomear “Base”");
  EXPECT_EQ(rename_informative(),
            "É o nome que as listas Salvar e Carregar do jogo mostram. Elas exibem os primeiros 17 caracteres, "
            "seguidos da data.");
}

}  // namespace
}  // namespace save_menu_rules_test
