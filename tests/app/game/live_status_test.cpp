// What the stop panel shows of a stop: the report as the player reads it,
// without the codes the copied report keeps (the preview edition shows it
// whole), and the title and guidance that fit the stop.
#include "Ostvar/game/live_status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Ostvar/session/session_creation.hpp"

namespace live_status_test {
namespace {

using ostvar::game::stop_panel_text;

TEST(StopPanelText, ThePlayerReadsTheReportWithoutCodesAndWhatMendsDamagedData) {
  const std::string advice(ostvar::session::kReimportAdvice);
  const std::string damaged =
      "MONDE01.ETA · quadro 1 · Jogar\nO arquivo WORLD/MONDE01.ETA dos dados importados está "
      "danificado. " +
      advice + "\nNativeInputHashMismatch · WORLD/MONDE01.ETA · SHA-256 esperado 00, lido 11\n" + "Versão: abc";
  const struct {
    const char* what;
    std::string report;
    bool player_edition;
    std::string title;
    std::string shown;
    std::string guidance;
  } cases[] = {
      {"an engine stop", "MONDE01.ETA · quadro 40 · Jogar\nJogar · quadro 40 · ABI 12: o motor parou\nVersão: abc",
       true, ostvar::game::kStopTitle, "MONDE01.ETA · quadro 40 · Jogar\nJogar · quadro 40: o motor parou\nVersão: abc",
       ostvar::game::kPlayerGuidance},
      {"a screen's code", "(menu) · quadro 1 · Jogar\nTela do menu (15)\nVersão: abc", true, ostvar::game::kStopTitle,
       "(menu) · quadro 1 · Jogar\nTela do menu\nVersão: abc", ostvar::game::kPlayerGuidance},
      {"the preview edition's whole report", "MONDE01.ETA · quadro 40 · Jogar\nJogar · quadro 40 · ABI 12: parou",
       false, ostvar::game::kStopTitle, "MONDE01.ETA · quadro 40 · Jogar\nJogar · quadro 40 · ABI 12: parou",
       ostvar::game::kPreviewGuidance},
      {"damaged data", damaged, true, ostvar::game::kDamagedDataTitle, damaged, ostvar::game::kDamagedDataGuidance},
  };
  for (const auto& c : cases) {
    const auto text = stop_panel_text(c.report, c.player_edition);
    EXPECT_EQ(text.title, c.title) << c.what;
    EXPECT_EQ(text.report, c.shown) << c.what;
    EXPECT_EQ(text.guidance, c.guidance) << c.what;
  }
}

}  // namespace
}  // namespace live_status_test
