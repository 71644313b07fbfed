// The live game window under a virtual display: both editions' layouts, the
// stop panel and its report, the close box, and a game played on the
// synthetic CD imported into a data folder (the picture is written for a
// person to look at when OV_WINDOW_SHOTS names a folder).
#include "Ostvar/windows/live_window.hpp"

#include <QAudioDevice>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/front_end_screens.hpp"
#include "testkit/sound_folder.hpp"
#include "tests/app/support/live_fixture.hpp"
#include "tests/app/windows/window/window_shots.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace live_window_test {

using ov_common::FrontEndScreen;
namespace {

using window_waits::command;
using window_waits::run_until;
namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::session::CampaignSelection;
using ostvar::windows::LiveWindow;
using ostvar::windows::LiveWindowOptions;
using window_waits::Snapshot;

// The saved games of every window of this binary, never the player's.
const ov_test::TempDir& save_folders() {
  static const ov_test::TempDir dir;
  return dir;
}

LiveWindowOptions options(bool player, std::string data_folder = ImportedCd::shared().installed) {
  LiveWindowOptions o;
  o.setup = live_fixture::setup_for(std::move(data_folder));
  o.setup.save_folder = (save_folders().path() / "Partidas").string();
  o.setup.source_commit = "test-commit";
  o.setup.player_edition = player;
  return o;
}

nlohmann::json answer_of(const std::function<void(LiveWindow::Answer)>& ask) {
  std::optional<nlohmann::json> got;
  ask([&](const nlohmann::json& j) { got = j; });
  EXPECT_TRUE(run_until([&] { return got.has_value(); }));
  return got.value_or(nlohmann::json{});
}

std::uint64_t frames_run(const Snapshot& s) {
  return s.value("native_metrics", nlohmann::json::object()).value("frames", 0ull);
}

QRect view_rect(LiveWindow& w) { return w.view().geometry(); }

TEST(LiveWindowTitle, PlayerEditionIsOstvarAndThePreviewNamesTheStageAndDifficulty) {
  struct Case {
    CampaignSelection selection;
    bool player;
    const char* title;
  };
  const Case cases[] = {
      {{"MONDE01.ETA", 1}, true, "Ostvar"},
      {{"MENU", 0}, true, "Ostvar"},
      {{"MENU", 2}, false, "Ostvar · menu original · C++ e OpenGL"},
      {{"MONDE01.ETA", 2}, false, "MONDE01 · Difícil · C++ e OpenGL"},
      {{"MONDE12.ETA", 0}, false, "MONDE12 · Fácil · C++ e OpenGL"},
      // Every ".ETA" goes; a lower-case "menu" is a mission name.
      {{"A.ETA.ETAB", 1}, false, "AB · Normal · C++ e OpenGL"},
      {{"menu", 1}, false, "menu · Normal · C++ e OpenGL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LiveWindow::title_for(c.selection, c.player), c.title) << c.selection.mission;
  }
}

TEST(LiveWindow, PlayerEditionOpensAt960By720WithTheWholePictureAndNoControls) {
  LiveWindow window(options(true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Ostvar"));
  EXPECT_EQ(window.centralWidget()->size(), QSize(960, 720));
  EXPECT_EQ(window.minimumSize(), QSize(640, 480));
  EXPECT_EQ(view_rect(window), QRect(0, 0, 960, 720));
  EXPECT_TRUE(window.content().autoFillBackground());
  EXPECT_EQ(window.content().palette().color(QPalette::Window), QColor(Qt::black));
  // The stop panel's guidance stays readable on the black.
  EXPECT_EQ(window.stop_guidance()->palette().color(QPalette::WindowText), QColor(Qt::white));
  for (QWidget* control :
       {static_cast<QWidget*>(window.play_button()), static_cast<QWidget*>(window.step_button()),
        static_cast<QWidget*>(window.status_label()), static_cast<QWidget*>(window.rate_control())}) {
    EXPECT_FALSE(control->isVisible());
  }
  EXPECT_TRUE(window.stop_panel()->isHidden());
  EXPECT_EQ(window.stop_guidance()->text().toStdString(),
            "O jogo parou. Copie o relatório para informar esta parada; você pode carregar uma partida salva pelo "
            "menu Jogo.");

  // A stop lifts the picture above a 175-point band holding the panel 10 points up.
  window.display_stop("MONDE01.ETA · quadro 2 · Jogar\nmotivo\nVersão: x", false, FrontEndScreen::None);
  EXPECT_FALSE(window.stop_panel()->isHidden());
  EXPECT_EQ(window.stop_panel()->geometry(), QRect(15, 720 - 10 - 160, 930, 160));
  EXPECT_EQ(view_rect(window).bottom() + 1, 720 - 175);
  EXPECT_EQ(view_rect(window).height(), 545);
  window_shots::take(window, "live_window_player_stop");
  // Cleared, the picture fills the window again.
  window.display_stop("", false, FrontEndScreen::None);
  EXPECT_TRUE(window.stop_panel()->isHidden());
  EXPECT_EQ(view_rect(window), QRect(0, 0, 960, 720));
}

TEST(LiveWindow, PreviewEditionHasTheControlsRowWithItsTitlesAndTheStopPanelAboveIt) {
  LiveWindowOptions o = options(false);
  o.speed = ostvar::settings::GameSpeed::double_speed;
  o.setup.selection = {"MONDE03.ETA", 0};
  LiveWindow window(std::move(o));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle().toStdString(), "MONDE03 · Fácil · C++ e OpenGL");
  EXPECT_EQ(window.centralWidget()->size(), QSize(800, 705));
  EXPECT_EQ(window.minimumSize(), QSize(640, 550));
  // The picture starts 105 points up.
  EXPECT_EQ(view_rect(window), QRect(0, 0, 800, 600));
  EXPECT_FALSE(window.content().autoFillBackground());

  EXPECT_EQ(window.play_button()->text(), QStringLiteral("Executar"));
  EXPECT_EQ(window.step_button()->text(), QStringLiteral("Avançar quadro"));
  EXPECT_EQ(window.reset_button()->text(), QStringLiteral("Reiniciar"));
  EXPECT_EQ(window.record_button()->text(), QStringLiteral("Nova gravação"));
  EXPECT_EQ(window.record_button()->toolTip(), QStringLiteral("Gravação de cliques, arrastos e teclas"));
  EXPECT_EQ(window.export_button()->text(), QStringLiteral("Exportar entrada"));
  EXPECT_EQ(window.status_label()->text().toStdString(), "MONDE01 · interface do motor 1.6 · sem entrada aplicada");
  EXPECT_EQ(window.play_button()->geometry(), QRect(15, 705 - 36 - 27, 100, 27));
  EXPECT_EQ(window.status_label()->geometry(), QRect(15, 705 - 8 - 22, 770, 22));
  ASSERT_EQ(window.mode_control()->count(), 2);
  EXPECT_EQ(window.mode_control()->tabText(0), QStringLiteral("Jogar"));
  EXPECT_EQ(window.mode_control()->tabText(1), QStringLiteral("Validar"));
  EXPECT_EQ(window.mode_control()->currentIndex(), 0);
  ASSERT_EQ(window.rate_control()->count(), 4);
  EXPECT_EQ(window.rate_control()->itemText(0).toStdString(), "Velocidade 0,5x · 15 quadros/s");
  EXPECT_EQ(window.rate_control()->itemText(3).toStdString(), "Velocidade 4x · 120 quadros/s");
  EXPECT_EQ(window.rate_control()->currentIndex(), 2);
  // Every control of the row can be used.
  EXPECT_TRUE(window.rate_control()->isEnabled());
  EXPECT_TRUE(window.mode_control()->isEnabled());
  EXPECT_TRUE(window.record_button()->isEnabled());
  EXPECT_TRUE(window.export_button()->isEnabled());
  EXPECT_EQ(window.rate_control()->toolTip().toStdString(),
            "Velocidade do jogo: 1x = 30 quadros/s; a lógica de cada quadro não muda");
  for (QWidget* w : {static_cast<QWidget*>(window.play_button()), static_cast<QWidget*>(window.copy_stop_button()),
                     static_cast<QWidget*>(window.rate_control()), static_cast<QWidget*>(window.mode_control())}) {
    EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
  }

  // A report: the panel over the controls, the picture from 275 up, play and step off.
  window.display_stop("MONDE03.ETA · quadro 9 · Jogar\nmotivo\nVersão: x", false, FrontEndScreen::None);
  EXPECT_EQ(window.stop_panel()->geometry(), QRect(15, 705 - 105 - 160, 770, 160));
  EXPECT_EQ(view_rect(window).bottom() + 1, 705 - 275);
  EXPECT_FALSE(window.play_button()->isEnabled());
  EXPECT_FALSE(window.step_button()->isEnabled());
  EXPECT_EQ(window.stop_guidance()->text().toStdString(),
            "A simulação parou. Você pode inspecionar ou reiniciar esta fase.");
  window_shots::take(window, "live_window_preview_stop");

  struct Case {
    const char* report;
    bool campaign_end;
    FrontEndScreen front_end_screen;
    bool panel_shown;
    bool playable;
  };
  const Case cases[] = {
      {"", false, FrontEndScreen::None, false, true},
      // a campaign end with no legacy screen: shown without a report
      {"", true, FrontEndScreen::None, true, false},
      {"", true, FrontEndScreen::StageResult, false, false},  // a legacy screen open: hidden, play still off
      {"r", true, FrontEndScreen::StageResult, true, false},
  };
  for (const Case& c : cases) {
    window.display_stop(c.report, c.campaign_end, c.front_end_screen);
    const std::uint32_t screen = ov_common::screen_number(c.front_end_screen);
    EXPECT_EQ(!window.stop_panel()->isHidden(), c.panel_shown) << c.report << c.campaign_end << screen;
    EXPECT_EQ(window.play_button()->isEnabled(), c.playable) << c.report << c.campaign_end << screen;
    EXPECT_TRUE(window.continue_button()->isHidden());
  }
}

// Where a widget of the band under the picture lies in the content view.
QRect in_content(LiveWindow& window, const QWidget* widget) {
  return QRect(widget->mapTo(&window.content(), QPoint(0, 0)), widget->size());
}

// Why a widget's text does not fit its frame; empty when it fits.
std::string text_cut(const QWidget* widget) {
  const QString name = widget->metaObject()->className();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    const QRect room = label->contentsRect();
    const int needed =
        label->wordWrap() ? label->heightForWidth(room.width()) : label->fontMetrics().horizontalAdvance(label->text());
    const int has = label->wordWrap() ? room.height() : room.width();
    if (needed > has) return "\"" + label->text().toStdString() + "\" needs " + std::to_string(needed);
    return {};
  }
  if (widget->sizeHint().width() > widget->width())
    return name.toStdString() + " needs " + std::to_string(widget->sizeHint().width());
  return {};
}

// At the smallest size the window takes (the preview's 640 x 550, where the
// play-stop check lays it out; the player edition's 640 x 480), at a width
// between and at the drawn 800, nothing of the stop panel and the controls
// row overlaps, leaves the window or cuts its text (only the music label
// gives way, cut at its tail).
TEST(LiveWindow, TheStopPanelAndTheControlsRowFitFromTheSmallestSizeUp) {
  for (const bool player : {false, true}) {
    LiveWindow window(options(player));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.display_stop("MONDE12.ETA · quadro 1425 · Jogar\nentrada CalculGame\nVersão: x", false,
                        FrontEndScreen::None);
    const QSize smallest = window.minimumSize();
    for (const int width : {smallest.width(), 720, 800}) {
      const std::string where = (player ? "player, " : "preview, ") + std::to_string(width) + " wide";
      window.content().resize(width, smallest.height());
      window.content().lay_out();
      std::vector<const QWidget*> band = {window.stop_title(), window.copy_stop_button(), window.stop_text(),
                                          window.stop_guidance()};
      if (!player) {
        for (const QWidget* w :
             {static_cast<const QWidget*>(window.play_button()), static_cast<const QWidget*>(window.step_button()),
              static_cast<const QWidget*>(window.reset_button()), static_cast<const QWidget*>(window.status_label()),
              static_cast<const QWidget*>(window.record_button()), static_cast<const QWidget*>(window.export_button()),
              static_cast<const QWidget*>(window.mode_control()), static_cast<const QWidget*>(window.rate_control()),
              static_cast<const QWidget*>(window.music_label())}) {
          band.push_back(w);
        }
      }
      const QRect content(QPoint(0, 0), window.content().size());
      for (std::size_t i = 0; i < band.size(); ++i) {
        const QRect a = in_content(window, band[i]);
        ASSERT_FALSE(band[i]->isHidden()) << where << " " << i;
        EXPECT_TRUE(content.contains(a)) << where << ": widget " << i << " leaves the window";
        for (std::size_t j = i + 1; j < band.size(); ++j) {
          EXPECT_FALSE(a.intersects(in_content(window, band[j]))) << where << ": widgets " << i << " and " << j;
        }
        if (band[i] != window.music_label()) {
          EXPECT_EQ(text_cut(band[i]), "") << where << ": widget " << i;
        }
      }
      if (!player) {
        EXPECT_GE(window.music_label()->width(), 150) << where;
      }
    }
    window.content().resize(smallest.width(), smallest.height());
    window.content().lay_out();
    window_shots::take(window.content(), player ? "live_window_player_stop_smallest" : "live_window_stop_smallest");
  }
}

TEST(LiveWindow, WithoutASessionTheSelfChecksSaySo) {
  LiveWindow window(options(true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ov_test::TempDir dir;
  EXPECT_EQ(answer_of([&](LiveWindow::Answer a) { window.capture(dir / "none.png", std::move(a)); }),
            (nlohmann::json{{"error", "NativePixelsUnavailable"}}));
  EXPECT_FALSE(fs::exists(dir / "none.png"));
  EXPECT_EQ(answer_of([&](LiveWindow::Answer a) { window.alliance_state(std::move(a)); })["players"],
            nlohmann::json::array());
  const std::string diagnostics = window.presentation_diagnostics(0);
  EXPECT_NE(diagnostics.find(" · oneShot 0/0 · presenter running false published 0 "), std::string::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find(" failure - · shellPictures - stop -"), std::string::npos) << diagnostics;
}

TEST(LiveWindow, CopyingPutsTheReportOnTheClipboardAndAnEmptyReportNothing) {
  LiveWindow window(options(true));
  QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
  window.copy_stop_report();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
  window.display_stop("MONDE01.ETA · quadro 42 · Jogar\nmotivo\nVersão: x", false, FrontEndScreen::None);
  window.copy_stop_report();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "MONDE01.ETA · quadro 42 · Jogar\nmotivo\nVersão: x");
}

// The stop panel and the window's sheets show the player no engine
// interface codes; the copied report keeps them.
TEST(LiveWindow, ThePlayerReadsNoEngineCodesAndTheCopiedReportKeepsThem) {
  LiveWindow window(options(true));
  const std::string report =
      "MONDE01.ETA · quadro 42 · Jogar\nJogar · quadro 42 · ABI 12: o motor parou\nTela do menu (15)\nVersão: x";
  window.display_stop(report, false, FrontEndScreen::None);
  EXPECT_EQ(window.stop_text()->toPlainText().toStdString(),
            "MONDE01.ETA · quadro 42 · Jogar\nJogar · quadro 42: o motor parou\nTela do menu\nVersão: x");
  EXPECT_EQ(window.stop_title()->text().toStdString(),
            "Jogo interrompido · copie o relatório para informar esta parada");
  window.copy_stop_report();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), report);

  window.show_sheet("Não foi possível carregar · ABI 3: a.ovs: vazio", "Próxima fase · ABI 15: sem memória", {});
  QMessageBox* sheet = window.findChild<QMessageBox*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->text().toStdString(), "Não foi possível carregar: a.ovs: vazio");
  EXPECT_EQ(sheet->informativeText().toStdString(), "Próxima fase: sem memória");
  sheet->close();
}

TEST(LiveWindow, TheCloseBoxPausesAndHidesAndKeepsTheGame) {
  LiveWindow window(options(true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
  command(window, "live-play");
  window_waits::Watch watch;
  window.set_observer(&watch);
  const int& closed = watch.closed;
  // A close request (the close box).
  window.close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window.isVisible());
  // "live-menu" paused the game; its session is still there.
  const Snapshot after = command(window, "live-pause");
  EXPECT_FALSE(after["native_running"].get<bool>());
  EXPECT_TRUE(after["live_stop"].is_null());
  EXPECT_EQ(after["mission"], "MONDE01.ETA");
  EXPECT_NE(window.game().session().bridge(), nullptr);
  // Closed by the program, it goes for good: the loop ends and play stays off.
  window.show();
  command(window, "live-play");
  window.close_window();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(command(window, "live-status")["native_running"].get<bool>());
  // A misspelt command fails the test that sends it instead of asking for the status.
  EXPECT_NONFATAL_FAILURE(command(window, "status"), "no command is named status");
}

TEST(LiveWindow, PlaysTheStageAndAnswersTheSelfChecks) {
  LiveWindow window(options(true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window_waits::Watch watch;
  window.set_observer(&watch);
  const std::optional<Snapshot>& latest = watch.latest;

  const Snapshot reset = command(window, "live-reset");
  ASSERT_TRUE(reset["live_stop"].is_null()) << reset["live_stop"].dump();
  command(window, "live-step");
  const Snapshot playing = command(window, "live-play");
  EXPECT_TRUE(playing["native_running"].get<bool>());
  ASSERT_TRUE(run_until([&] { return latest && frames_run(*latest) >= 30; }));
  EXPECT_EQ(window.play_button()->text(), QStringLiteral("Pausar"));
  EXPECT_TRUE(window.view().hides_system_cursor());
  EXPECT_NE(window.status_label()->text().toStdString().find(" · tela "), std::string::npos)
      << window.status_label()->text().toStdString();
  EXPECT_TRUE(window.stop_panel()->isHidden());

  // Program input is taken while the game runs, refused once it is paused.
  std::atomic<int> accepted{-1};
  window.on_live_queue([&] {
    accepted = window.deliver_synthetic(
        ostvar::input::LiveInputEvent::mouse(ostvar::input::Message::MouseMove, {400, 300}, 0));
  });
  ASSERT_TRUE(run_until([&] { return accepted.load() >= 0; }));
  EXPECT_EQ(accepted.load(), 1);

  const Snapshot paused = command(window, "live-pause");
  EXPECT_EQ(window.play_button()->text(), QStringLiteral("Executar"));
  EXPECT_FALSE(window.view().hides_system_cursor());
  accepted = -1;
  window.on_live_queue([&] { accepted = window.deliver_synthetic(ostvar::input::LiveInputEvent::key(32, true)); });
  ASSERT_TRUE(run_until([&] { return accepted.load() >= 0; }));
  EXPECT_EQ(accepted.load(), 0);

  // A click at a picture pixel goes through the game view to the session.
  const auto human = paused["native_metrics"]["humanEvents"].get<std::uint64_t>();
  ASSERT_TRUE(window.benchmark_click(400, 300, false, 1));
  EXPECT_FALSE(window.benchmark_click(800, 300, false, 1));
  const Snapshot clicked = command(window, "live-pause");
  EXPECT_EQ(clicked["native_metrics"]["humanEvents"].get<std::uint64_t>(), human + 2);

  // A key bound in the shortcuts goes through the key router to the session:
  // its legacy key pressed and released.
  std::uint16_t code = 0;
  for (const auto& [action, chords] : ostvar::input::KeyBindings::default_table()) {
    if (ostvar::input::virtual_key(action) && !chords.empty() && chords.front().modifiers == 0) {
      code = chords.front().key_code;
      break;
    }
  }
  ASSERT_NE(code, 0);
  window.keys().set_active(true);  // as when the view has the keys of the active window
  EXPECT_TRUE(window.view().input().key_down(code, 0, false));
  EXPECT_TRUE(window.view().input().key_up(code, 0));
  const Snapshot keyed = command(window, "live-pause");
  EXPECT_EQ(keyed["native_metrics"]["humanEvents"].get<std::uint64_t>(), human + 4);

  // Memory is read in validation mode only.
  const auto read = answer_of([&](LiveWindow::Answer a) { window.read_memory(0x508f7c, 4, std::move(a)); });
  EXPECT_EQ(read, (nlohmann::json{{"error", "Leitura de memória disponível no modo Validar."}}));

  const auto alliances = answer_of([&](LiveWindow::Answer a) { window.alliance_state(std::move(a)); });
  EXPECT_EQ(alliances["playersRead"], 0);
  EXPECT_EQ(alliances["players"].size(), 4u);
  EXPECT_EQ(alliances["mission"], "MONDE01.ETA");
  EXPECT_EQ(alliances["difficulty"], 1);

  const auto counters = answer_of([&](LiveWindow::Answer a) { window.counters(std::move(a)); });
  EXPECT_EQ(counters["running"], false);
  EXPECT_EQ(counters["shellMode"], 0);

  // The capture reads the picture back, checks it against the session's and
  // writes it; a running game is left paused.
  ASSERT_TRUE(command(window, "live-play")["native_running"].get<bool>());
  ov_test::TempDir dir;
  const std::string png = dir / "capture.png";
  const auto captured = answer_of([&](LiveWindow::Answer a) { window.capture(png, std::move(a)); });
  EXPECT_FALSE(command(window, "live-status")["native_running"].get<bool>());
  ASSERT_FALSE(captured.contains("error")) << captured.dump();
  EXPECT_EQ(captured["transport"], "async-slot-texture");
  EXPECT_EQ(captured["pixelsChecked"], 960 * 720);
  EXPECT_EQ(captured["sha256"].get<std::string>().size(), 64u);
  EXPECT_TRUE(fs::is_regular_file(png));

  const std::string diagnostics = window.presentation_diagnostics(0);
  EXPECT_EQ(diagnostics.rfind("window visible true", 0), 0u) << diagnostics;
  EXPECT_NE(diagnostics.find(" · presenter running false published "), std::string::npos) << diagnostics;
  EXPECT_NE(diagnostics.find(" stop -"), std::string::npos) << diagnostics;
  const auto times = window.presented_times(0);
  EXPECT_FALSE(times.empty());
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  window_shots::take(window, "live_window_playing");
}

// The sound effects: a window on the imported CD with its sound folder makes
// the player with the stored effects gain and feeds it from the system's
// output; with no device (as under the virtual display) the effects say
// "sem dispositivo" and the game plays on; without the sound banks, "ausente".
TEST(LiveWindow, PlaysTheSoundEffectsOnTheSystemsOutputOrSaysWhyNot) {
  const ov_test::TempDir dir;
  const std::string with_sounds = live_fixture::copy_installed(dir);
  std::string error;
  ASSERT_TRUE(ov_test::write_sound_folder(fs::path(with_sounds) / "audio", {}, error)) << error;
  struct Case {
    const char* what;
    std::string data_folder;
    bool system_device;    // the default output, as the application has; else none
    const char* expected;  // nullptr: "pacote" when the output opened, else "sem dispositivo"
  };
  const Case cases[] = {
      {"sound folder, no device", with_sounds, false, "sem dispositivo"},
      {"sound folder, the system's output", with_sounds, true, nullptr},
      {"the import's audio folder, no sound banks", ImportedCd::shared().installed, false, "ausente"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ostvar::settings::MemorySettingsStore store;
    ostvar::settings::AudioSettings audio;
    audio.effects_volume = 0.25f;
    ostvar::settings::store_audio_settings(store, audio);
    LiveWindowOptions o = options(false, c.data_folder);
    o.setup.settings = &store;
    if (!c.system_device) o.effects_device = QAudioDevice();
    LiveWindow window(std::move(o));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(window.effects_output(), nullptr);
    window_waits::Watch watch;
    window.set_observer(&watch);
    const std::optional<Snapshot>& latest = watch.latest;

    ASSERT_TRUE(command(window, "live-reset")["live_stop"].is_null());
    EXPECT_TRUE(window.effects_fed());
    ASSERT_TRUE(command(window, "live-play")["native_running"].get<bool>());
    ASSERT_TRUE(run_until([&] { return latest && frames_run(*latest) >= 30; }));
    EXPECT_TRUE(latest->value("live_stop", nlohmann::json()).is_null());

    const bool opened = window.effects_output()->started();
    const std::string expected = c.expected != nullptr ? c.expected : opened ? "pacote" : "sem dispositivo";
    if (c.expected != nullptr) {
      EXPECT_FALSE(opened);
    }
    const nlohmann::json metrics = (*latest)["native_metrics"];
    EXPECT_EQ(metrics.value("audio", ""), expected) << metrics.dump();
    EXPECT_EQ(metrics.value("audioOutputGain", ""), "0.250000") << metrics.dump();
    const std::string label = window.status_label()->text().toStdString();
    EXPECT_NE(label.find(" · som: " + expected + " · "), std::string::npos) << label;
    EXPECT_TRUE(command(window, "live-pause")["live_stop"].is_null());
  }
}

// A stage file of the imported data damaged after the import: the stop
// panel names the file and says that importing the CD again mends it; the
// copied report keeps the digests.
TEST(LiveWindow, ADamagedStageFileShowsTheStopPanelNamingItAndWhatMendsIt) {
  ov_test::TempDir dir;
  const std::string data = live_fixture::copy_installed(dir);
  // One byte of a stage changed: its digest no longer matches the manifest's.
  const fs::path stage = fs::path(data) / "WORLD" / "MONDE01.ETA";
  {
    std::fstream file(stage, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    char c = 0;
    file.seekg(10);
    file.get(c);
    file.seekp(10);
    file.put(static_cast<char>(c ^ 0x5a));
  }
  LiveWindow window(options(true, data));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const Snapshot reply = command(window, "live-reset");
  ASSERT_TRUE(reply["live_stop"].is_object()) << reply.dump();
  const std::string reason = reply["live_stop"]["detail"].get<std::string>();
  EXPECT_EQ(reason.substr(0, reason.find('\n')),
            "O arquivo WORLD/MONDE01.ETA dos dados importados está danificado: não é mais o que a importação do CD "
            "gravou. Importe o CD de novo para repará-lo (menu Jogo, Importar o CD novamente…).");
  EXPECT_EQ(
      reason.substr(reason.find('\n') + 1).rfind("NativeInputHashMismatch · WORLD/MONDE01.ETA · SHA-256 esperado ", 0),
      0u)
      << reason;

  EXPECT_FALSE(window.stop_panel()->isHidden());
  const std::string report = window.stop_text()->toPlainText().toStdString();
  EXPECT_EQ(report, "MONDE01.ETA · quadro 1 · Jogar\n" + reason + "\nVersão: test-commit");
  EXPECT_EQ(window.stop_report(), report);
  EXPECT_EQ(window.stop_title()->text().toStdString(),
            "Dados do CD danificados · importe o CD de novo para repará-los");
  EXPECT_EQ(view_rect(window).height(), 545);

  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(window.copy_stop_button(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), report);
  window_shots::take(window, "live_window_stop_report");

  // A second stop keeps the first report.
  const Snapshot again = command(window, "live-reset");
  ASSERT_TRUE(again["live_stop"].is_object());
  EXPECT_EQ(window.stop_text()->toPlainText().toStdString(), report);
}

// The session's legacy screen (0: the game plays) and its frames, read on the live queue.
struct SessionState {
  std::int64_t mode = -1;
  std::uint64_t frames = 0;
};
SessionState session_state(LiveWindow& window) {
  auto state = std::make_shared<std::optional<SessionState>>();
  window.on_live_queue([&window, state] {
    ov_bridge::LiveSession* session = window.game().session().bridge();
    SessionState s;
    if (session != nullptr) {
      s.mode = ov_bridge::live_shell_mode(session);
      ov_bridge::LiveStatus status{};
      ov_bridge::live_status(session, &status);
      s.frames = status.frames;
    }
    *state = s;
  });
  EXPECT_TRUE(run_until([&] { return state->has_value(); }));
  return state->value_or(SessionState{});
}

bool wait_for_screen(LiveWindow& window, FrontEndScreen screen) {
  return run_until([&] { return session_state(window).mode == ov_common::screen_number(screen); });
}

// The window's picture (written for a person to look at) and how many of
// the game view's pixels are not black.
int lit_pixels(LiveWindow& window, const char* name) {
  window_shots::take(window, name);
  const QImage picture = window.view().grab().toImage();
  int lit = 0;
  for (int y = 0; y < picture.height(); y += 4) {
    for (int x = 0; x < picture.width(); x += 4) {
      if ((picture.pixel(x, y) & 0xffffffu) != 0) ++lit;
    }
  }
  return lit;
}

// Enter pressed and released through the game view's keys.
void press_enter(LiveWindow& window) {
  window.view().input().router_key(13, true);
  window.view().input().router_key(13, false);
}

// The new game's menu of the synthetic front end, between the main menu and
// the briefing; the pause menu's save list.

// The menus' items and list rows as the synthetic front end lays them out:
// one row of 25 pixels per item from y = 286.
double menu_row(int item) { return 296 + 25 * (item - 1); }

TEST(LiveWindowFrontEnd, WalksTheLegacyMenusIntoPlayAndOpensThePauseMenu) {
  ImportedCd& cd = ImportedCd::front_end();
  ASSERT_EQ(cd.error, "");
  LiveWindowOptions o = options(false, cd.installed);
  o.setup.manifest_path = cd.manifest;
  o.setup.selection = {"MENU", 1};
  const ov_test::TempDir saves;
  o.setup.save_folder = (saves.path() / "Partidas").string();
  LiveWindow window(std::move(o));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NE(window.game().front_end(), nullptr);
  ASSERT_NE(window.game().movies(), nullptr);
  ASSERT_NE(window.game().saves(), nullptr);
  ASSERT_NE(window.game().cd_music(), nullptr);
  window_waits::Watch watch;
  window.set_observer(&watch);
  const int& saves_changed = watch.saves_changes;
  EXPECT_EQ(window.windowTitle().toStdString(), "Ostvar · menu original · C++ e OpenGL");

  // The legacy main menu is drawn in the game view.
  const Snapshot reset = command(window, "live-reset");
  ASSERT_TRUE(reset["live_stop"].is_null()) << reset["live_stop"].dump();
  EXPECT_EQ(reset["original_shell_mode"], FrontEndScreen::MainMenu);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::MainMenu));
  ASSERT_TRUE(run_until([&] { return lit_pixels(window, "live_window_main_menu") > 100; }));

  // Enter on the main menu's first item: the new game's menu; Enter on its
  // first item, the campaign: the briefing.
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::CampaignMenu));
  EXPECT_GT(lit_pixels(window, "live_window_new_game_menu"), 100);
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::Briefing));
  EXPECT_GT(lit_pixels(window, "live_window_briefing"), 100);

  // The stop panel's "Continuar campanha" presses Enter on the briefing: the
  // stage plays, its frames advance, the title names it and the stage-start
  // save was announced.
  window.continue_button()->click();
  EXPECT_EQ(watch.continued, 1);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::None));
  const std::uint64_t started = session_state(window).frames;
  ASSERT_TRUE(run_until([&] { return session_state(window).frames >= started + 10; }));
  EXPECT_EQ(window.windowTitle().toStdString(), "MONDE01 · Normal · C++ e OpenGL");
  EXPECT_GE(saves_changed, 1);
  EXPECT_TRUE(fs::is_regular_file(saves.path() / "Partidas" / "inicio-fase.ovs"));
  EXPECT_EQ(command(window, "live-status")["original_shell_mode"], 0);
  EXPECT_TRUE(window.stop_panel()->isHidden());
  EXPECT_NE(window.status_label()->text().toStdString().find(" · tela "), std::string::npos)
      << window.status_label()->text().toStdString();
  EXPECT_GT(lit_pixels(window, "live_window_stage"), 100);

  // Escape: the pause menu, and no frames while it is open. The window's
  // input is due from a later frame than this short stage has, so the key
  // goes to the session at once, as the program's input does.
  window.on_live_queue(
      [&window] { ov_bridge::live_event(window.game().session().bridge(), ov_bridge::kKeyEvent, 0, 0, 0, 0, 27, 1); });
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::PauseMenu));
  EXPECT_GT(lit_pixels(window, "live_window_pause_menu"), 100);
  const std::uint64_t paused_at = session_state(window).frames;
  command(window, "live-status");
  EXPECT_EQ(session_state(window).frames, paused_at);

  // "Opções…": the options screen over the pause menu; Escape through the
  // game view's keys closes it and leaves the pause menu open.
  const auto options_open = [&window](bool open) {
    std::optional<bool> done;
    // Tries of 0.1 s up to the guard's length: only a game that never answers runs out.
    window.game().front_end()->wait_options(open, window_waits::kGuardMs / 100, [&done](bool d) { done = d; });
    return run_until([&] { return done.has_value(); }) && *done;
  };
  window.open_options();
  ASSERT_TRUE(options_open(true));
  EXPECT_GT(lit_pixels(window, "live_window_options"), 100);
  window.view().input().router_key(27, true);
  window.view().input().router_key(27, false);
  ASSERT_TRUE(options_open(false));
  EXPECT_EQ(session_state(window).mode, ov_common::screen_number(FrontEndScreen::PauseMenu));
  EXPECT_EQ(session_state(window).frames, paused_at);

  // Its save list (second item), slot 3, Enter: the game is saved there, the
  // status label ends with the notice and play resumes.
  ASSERT_TRUE(window.benchmark_click(400, menu_row(2), false, 1));
  ASSERT_TRUE(
      run_until([&] { return session_state(window).mode == ov_common::screen_number(FrontEndScreen::SaveList); }));
  ASSERT_TRUE(window.benchmark_click(400, menu_row(3), false, 1));
  press_enter(window);
  ASSERT_TRUE(wait_for_screen(window, FrontEndScreen::None));
  ASSERT_TRUE(run_until([&] {
    const std::string label = window.status_label()->text().toStdString();
    return label.size() > 16 && label.rfind(" · Partida salva") == label.size() - 17;
  })) << window.status_label()->text().toStdString();
  // The save queue writes the file while play goes on; the notice follows it.
  EXPECT_TRUE(fs::is_regular_file(saves.path() / "Partidas" / "posicao-3.ovs"));
  window_shots::take(window, "live_window_saved");
}

TEST(LiveWindow, ASheetIsModalToTheWindowAndItsOneButtonClosesIt) {
  LiveWindow window(options(false));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int closed = 0;
  window.show_sheet("Não foi possível salvar a partida.", "posicao-3.ovs: disco cheio", [&closed] { ++closed; });
  QMessageBox* sheet = window.findChild<QMessageBox*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->text().toStdString(), "Não foi possível salvar a partida.");
  EXPECT_EQ(sheet->informativeText().toStdString(), "posicao-3.ovs: disco cheio");
  ASSERT_EQ(sheet->buttons().size(), 1);
  window_shots::take(*sheet, "live_window_sheet");
  EXPECT_EQ(closed, 0);
  QTest::mouseClick(sheet->buttons().front(), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
  // Closed, the sheet goes.
  const QPointer<QMessageBox> gone(sheet);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  // A sheet without a closing action closes as well.
  window.show_sheet("Falha", "", {});
  QMessageBox* second = window.findChild<QMessageBox*>();
  ASSERT_NE(second, nullptr);
  QTest::mouseClick(second->buttons().front(), Qt::LeftButton);
  EXPECT_TRUE(second->isHidden());
}

}  // namespace
}  // namespace live_window_test
