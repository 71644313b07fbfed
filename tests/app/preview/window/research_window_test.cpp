// The preview edition under a virtual display: the research window over a
// tiny page in a temporary session root (what the page may load and where
// it may navigate, the scripts it is given), and the start-up's path
// through the research session's start, the page, the scheduled modes and
// the preview menus.
#include "Ostvar/windows/preview/research_window.hpp"

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ostvar/settings/preview_launch.hpp"
#include "Ostvar/windows/menu_bar.hpp"
#include "Ostvar/windows/preview/preview_shell.hpp"
#include "tests/app/support/desktop_double.hpp"
#include "tests/app/support/preview_desktop_double.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace research_window_test {
namespace {

namespace fs = std::filesystem;
namespace preview = ostvar::settings::preview;
using ostvar::windows::MenuBar;
using ostvar::windows::PreviewShell;
using ostvar::windows::ResearchWindow;
using ostvar::windows::ShellPlace;

using window_waits::kGuardMs;
using window_waits::run_until;

QVariant evaluate(QWebEnginePage* page, const QString& script) {
  std::optional<QVariant> result;
  page->runJavaScript(script, [&](const QVariant& value) { result = value; });
  EXPECT_TRUE(run_until([&] { return result.has_value(); })) << script.toStdString();
  return result.value_or(QVariant());
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A session root with a page that loads one script inside the root, one
// outside through "..", and one through a symlink that leads out.
class SessionRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("preview-window-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base_);
    root_ = base_ / "preview";
    write(root_ / "ui" / "inside.js", "window.insideLoaded = true;");
    write(base_ / "outside" / "evil.js", "window.outsideLoaded = true;");
    write(base_ / "outside" / "linked.js", "window.linkLoaded = true;");
    fs::create_symlink(base_ / "outside" / "linked.js", root_ / "ui" / "link.js");
    const std::string page =
        "<!doctype html><html><head><meta charset='utf-8'>"
        "<script src='inside.js'></script>"
        "<script src='../../outside/evil.js'></script>"
        "<script src='link.js'></script>"
        "</head><body style='color:#ddd;font:28px sans-serif'><h1>Sessão de teste</h1>"
        "<p id='state'></p><script>document.getElementById('state').textContent = "
        "'dentro: ' + !!window.insideLoaded + ' · fora: ' + !!window.outsideLoaded + "
        "' · link: ' + !!window.linkLoaded;</script></body></html>";
    write(root_ / "ui" / "index.html", page);
    write(root_ / "ui" / "playback.html", page);
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  fs::path root_;
};

TEST_F(SessionRoot, PageLoadsFilesInsideTheRootOnlyAndGetsTheRewrittenPlan) {
  write(base_ / "plan.json", "{\n  \"steps\" : [ {\"key\": \"F1\"} ],\n  \"name\":\"x\"\n}\n");
  const auto launch = preview::read_launch(
      {{"--test-b-session", {(base_ / "out.json").string()}}, {"--test-b-plan", {(base_ / "plan.json").string()}}});
  const auto scripts = preview::page_scripts(launch, preview::read_plan_file(*launch.test_b_plan));
  ASSERT_FALSE(scripts.plan_problem);

  ResearchWindow window(root_, scripts.scripts);
  EXPECT_EQ(window.windowTitle().toStdString(), "Ostvar-ptbr — Sessão jogável");
  EXPECT_EQ(window.minimumSize(), QSize(1080, 740));
  EXPECT_EQ(window.size(), QSize(1360, 900));
  window.centre();
  window.present();
  QSignalSpy loaded(window.view(), &QWebEngineView::loadFinished);
  window.load_page(launch.page);
  ASSERT_TRUE(loaded.wait(kGuardMs));
  EXPECT_TRUE(loaded.first().at(0).toBool());

  EXPECT_EQ(evaluate(window.page(), "window.insideLoaded === true").toBool(), true);
  EXPECT_EQ(evaluate(window.page(), "window.outsideLoaded === undefined").toBool(), true);
  EXPECT_EQ(evaluate(window.page(), "window.linkLoaded === undefined").toBool(), true);
  EXPECT_EQ(evaluate(window.page(), "JSON.stringify(window.nativeTestB)").toString().toStdString(),
            R"({"name":"x","steps":[{"key":"F1"}]})");
  EXPECT_EQ(evaluate(window.page(), "JSON.stringify(window.nativeSmoke)").toString().toStdString(),
            R"({"enabled":false,"readyDelayMs":0})");
  EXPECT_EQ(evaluate(window.page(), "window.nativeDefaultPlay === undefined").toBool(), true);

  const QStringList refused = window.interceptor()->refused();
  const auto refused_has = [&](const fs::path& path) {
    const QString url = QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded);
    return refused.contains(url);
  };
  EXPECT_TRUE(refused_has(base_ / "outside" / "evil.js")) << refused.join(' ').toStdString();
  EXPECT_TRUE(refused_has(root_ / "ui" / "link.js")) << refused.join(' ').toStdString();
  EXPECT_EQ(refused.size(), 2) << refused.join(' ').toStdString();

  // A navigation out of the root is refused by the page before any request.
  const QUrl outside = QUrl::fromLocalFile(QString::fromStdString((base_ / "outside" / "evil.js").string()));
  window.view()->load(outside);
  ASSERT_TRUE(run_until([&] { return !window.page()->refused_navigations().isEmpty(); }));
  EXPECT_EQ(window.page()->refused_navigations(), QStringList{outside.toString(QUrl::FullyEncoded)});
  EXPECT_EQ(evaluate(window.page(), "window.insideLoaded === true").toBool(), true);  // the page stayed
  EXPECT_EQ(window.interceptor()->refused().size(), 2);

  if (const char* shots = std::getenv("OV_WINDOW_SHOTS"); shots != nullptr && *shots != '\0') {
    QSignalSpy back(window.view(), &QWebEngineView::loadFinished);
    window.load_page(launch.page);
    ASSERT_TRUE(back.wait(kGuardMs));
    run_until([&] { return evaluate(window.page(), "document.readyState === 'complete'").toBool(); });
    window.grab().save(QString::fromStdString((fs::path(shots) / "research_window.png").string()));
  }
}

ShellPlace place_in(const fs::path& base, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "ostvar-preview");
  return ShellPlace{arguments, {(base / "manifest").string(), (base / "data").string()}, "0.1", "abc"};
}

TEST_F(SessionRoot, AnInterpreterThatCannotStartEndsTheLaunchWithTheAlert) {
  live_fixture::DesktopDouble host;
  live_fixture::PreviewDesktopDouble desktop;
  desktop.start_engine = true;
  desktop.hold_scheduled = true;
  PreviewShell shell(place_in(base_, {"--inspection", "--native-benchmark", (base_ / "b.json").string()}),
                     root_.string(), nullptr);
  shell.shell().set_desktop(&host);
  shell.set_desktop(&desktop);
  const std::vector<std::string>& alerts = host.alerts;
  const auto& scheduled = desktop.scheduled;
  shell.launch();
  // The session root's resources have no Python/bin/python3.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Não foi possível iniciar o Python incluído: " +
                           (base_ / "Python" / "bin" / "python3").string() + ": No such file or directory");
  ASSERT_NE(shell.research(), nullptr);
  EXPECT_TRUE(shell.research()->isVisible());              // no direct play
  EXPECT_TRUE(shell.research()->view()->url().isEmpty());  // no page
  EXPECT_TRUE(scheduled.empty());                          // no mode
  EXPECT_EQ(shell.shell().live(), nullptr);                // no game
}

// A shell whose session starts (its interpreter stood in for), keeping
// what it alerts, schedules and refuses for the test.
struct StartedShell {
  StartedShell(ShellPlace place, const fs::path& root) : shell(std::move(place), root.string(), nullptr) {
    shell.shell().set_desktop(&host);
    desktop.hold_scheduled = true;
    shell.set_desktop(&desktop);
  }
  // They outlive the shell.
  live_fixture::DesktopDouble host;
  live_fixture::PreviewDesktopDouble desktop;
  PreviewShell shell;
  const std::vector<std::string>& alerts = host.alerts;
  std::vector<std::pair<std::uint32_t, std::function<void()>>>& scheduled = desktop.scheduled;
  const std::vector<std::string>& refused = desktop.refused;
};

TEST_F(SessionRoot, WithTheSessionStartedThePageLoadsAndTheModesAreScheduled) {
  // One self-check a run: the benchmark.
  StartedShell started(place_in(base_, {"--inspection", "--native-benchmark", (base_ / "b.json").string()}), root_);
  PreviewShell& shell = started.shell;
  const auto& alerts = started.alerts;
  auto& scheduled = started.scheduled;
  const auto& refused = started.refused;
  shell.launch();
  EXPECT_TRUE(alerts.empty());
  run_until([&] { return !shell.research()->view()->url().isEmpty(); });
  EXPECT_EQ(shell.research()->view()->url(),
            QUrl::fromLocalFile(QString::fromStdString((root_ / "ui" / "playback.html").string())));
  EXPECT_EQ(shell.options().smoke_mode, "inspection");
  // The benchmark starts a second after the launch.
  EXPECT_TRUE(refused.empty());
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].first, 1000u);
  EXPECT_EQ(shell.shell().live(), nullptr);  // inspection: no game at launch
  // The benchmark is part of this build: it opens its game window, which
  // cannot make a session without imported data, says so in its short report and quits.
  const int& quits = started.host.quits;
  scheduled[0].second();
  EXPECT_TRUE(refused.empty());
  EXPECT_NE(shell.shell().live(), nullptr);
  EXPECT_TRUE(run_until([&] { return quits > 0; }));
  EXPECT_EQ(quits, 1);
  std::ifstream report(base_ / "b.json");
  const std::string text{std::istreambuf_iterator<char>(report), {}};
  EXPECT_EQ(text.rfind("{\"passed\":false,\"error\":", 0), 0u) << text;
}

TEST_F(SessionRoot, ThePlayCheckShowsTheChooserAndRunsItsExerciseBeforeItsEnd) {
  StartedShell started(place_in(base_, {"--play-smoke", (base_ / "p.json").string()}), root_);
  PreviewShell& shell = started.shell;
  const auto& alerts = started.alerts;
  auto& scheduled = started.scheduled;
  const auto& refused = started.refused;
  shell.launch();
  // The temporary root holds no campaign: the chooser says so.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Não foi possível abrir a campanha: ", 0), 0u) << alerts[0];
  EXPECT_EQ(shell.shell().live(), nullptr);
  EXPECT_FALSE(shell.research()->isVisible());  // direct play
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[0].first, 250u);
  EXPECT_EQ(scheduled[1].first, 5000u);
  // Both parts run: without a chooser and a game they do nothing.
  for (auto& [delay, work] : scheduled) work();
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(shell.shell().live(), nullptr);
}

TEST_F(SessionRoot, ThePreviewMenus) {
  live_fixture::DesktopDouble host;
  PreviewShell shell(place_in(base_, {}), root_.string(), nullptr);
  std::vector<std::string> titles;
  for (const QMenu* menu : shell.menus()) titles.push_back(menu->title().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Ostvar-ptbr", "Editar", "Jogo", "Música do CD", "Janela"}));
  EXPECT_EQ(MenuBar::menu_titles(shell.menus()[0]),
            (std::vector<std::string>{"Sobre Ostvar-ptbr", "", "Encerrar Ostvar-ptbr"}));
  const auto game = MenuBar::menu_titles(shell.menus()[2]);
  ASSERT_GE(game.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(game.begin(), game.begin() + 4),
            (std::vector<std::string>{"Jogar", "Inspecionar", "Menu original", "Nova partida…"}));
  for (const char* absent : {"Dificuldade", "Gerenciar partidas salvas…", "Importar o CD novamente…"}) {
    EXPECT_EQ(std::find(game.begin(), game.end(), absent), game.end()) << absent;
  }
  for (const char* present :
       {"Opções…", "Configurar teclas…", "Atalhos modernos", "Caminhos melhores", "Velocidade", "Salvar rápido",
        "Carregar rápido", "Salvar partida…", "Carregar partida", "Salvamento automático"}) {
    EXPECT_NE(std::find(game.begin(), game.end(), present), game.end()) << present << " in " << [&] {
      std::string all;
      for (const auto& t : game) all += t + "|";
      return all;
    }();
  }
  // The pause item is titled by the game's state (without a game: "Pausar", disabled).
  EXPECT_EQ(shell.menus()[2]->actions().at(9), shell.shell().menus().item(ostvar::settings::MenuAction::toggle_pause));
  EXPECT_EQ(MenuBar::menu_titles(shell.menus()[3]),
            (std::vector<std::string>{"Selecionar imagem original do CD…", "Ouvir faixa original 2 · manual",
                                      "Ouvir faixa original 3 · manual", "Parar música", "Silenciar música"}));
  const auto window = MenuBar::menu_titles(shell.menus()[4]);
  EXPECT_EQ(window,
            (std::vector<std::string>{"Minimizar", "Fechar", "Tela cheia", "Escala proporcional", "Escala inteira"}));
  // The About panel's texts are the preview edition's.
  const auto about = shell.shell().about_texts();
  EXPECT_EQ(about.name, "Ostvar-ptbr");
  EXPECT_EQ(about.version, "0.1");
  EXPECT_EQ(about.credits,
            "Sessão interativa de pesquisa reconstruída. Consulte a procedência e os limites dentro do aplicativo.");
  // Without a game the CD music items are off, and "Jogar" opens the
  // chooser, which here has no campaign to offer: the alert says so.
  shell.menus()[3]->aboutToShow();
  for (QAction* item : shell.menus()[3]->actions()) EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
  shell.shell().set_desktop(&host);
  const std::vector<std::string>& alerts = host.alerts;
  shell.show_game();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Não foi possível abrir a campanha: ", 0), 0u) << alerts[0];
}

}  // namespace
}  // namespace research_window_test
