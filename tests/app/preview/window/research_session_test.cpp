// The preview edition's research session under a virtual display: the
// application starts the research engine (engine.py of the built resources,
// through the linked Python) on the imported synthetic CD, the research page
// talks to it through the application and runs its own checks; an
// interpreter that ends with an error is reported once, with its text.
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Ostvar/windows/preview/preview_shell.hpp"
#include "Ostvar/windows/preview/research_session.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "support/temp_dir.hpp"
#include "tests/app/support/imported_cd.hpp"
#include "tests/app/windows/window/window_waits.hpp"

namespace research_session_test {
namespace {

namespace fs = std::filesystem;
using live_fixture::ImportedCd;
using ostvar::windows::PreviewShell;
using ostvar::windows::ShellPlace;
using window_waits::run_until;

std::string evaluate(QWebEnginePage* page, const QString& script) {
  std::optional<QVariant> result;
  page->runJavaScript(script, [&](const QVariant& value) { result = value; });
  EXPECT_TRUE(run_until([&] { return result.has_value(); })) << script.toStdString();
  return result.value_or(QVariant()).toString().toStdString();
}

// Waits until a script of the page gives a non-empty text; that text.
std::string await_text(QWebEnginePage* page, const QString& script) {
  std::string text;
  EXPECT_TRUE(run_until([&] {
    text = evaluate(page, script);
    return !text.empty();
  })) << script.toStdString();
  return text;
}

// Waits until the page has painted what it shows now (two animation frames).
void await_paint(QWebEnginePage* page) {
  evaluate(page, "window.__painted = ''; requestAnimationFrame(() => requestAnimationFrame(() => "
                 "{ window.__painted = 'x'; }));");
  await_text(page, "window.__painted");
}

// The resources of a run: the built session root and interpreter.
struct Resources {
  ov_test::TempDir dir;
  Resources() {
    fs::create_directory_symlink(fs::path(OV_BUILD_RESOURCES) / "preview", dir.path() / "preview");
    fs::create_directory_symlink(fs::path(OV_BUILD_RESOURCES) / "Python", dir.path() / "Python");
  }
  std::string root() const { return (dir.path() / "preview").string(); }
};

ShellPlace place(const ImportedCd& cd, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "ostvar-preview");
  return ShellPlace{arguments, {(cd.dir.path() / "resources").string(), (cd.dir.path() / "data").string()}, "0.1",
                    "abc123"};
}

TEST(ResearchSession, ThePageWorksWithTheResearchEngine) {
  ImportedCd& cd = ImportedCd::shared();
  ASSERT_EQ(cd.error, "");
  Resources resources;
  std::vector<std::string> alerts;
  {
    PreviewShell shell(place(cd, {"--smoke-test", resources.dir / "r.json"}), resources.root(), nullptr);
    shell.shell().alert = [&](const std::string& message) { alerts.push_back(message); };
    shell.refuse = [](const std::string&) {};
    shell.launch();
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_NE(shell.session(), nullptr);
    ASSERT_TRUE(shell.session()->process().started());
    EXPECT_TRUE(shell.research()->isVisible());

    // The interpreter as the application starts it.
    const auto& command = shell.session()->command();
    EXPECT_EQ(command.program, (resources.dir.path() / "Python" / "bin" / "python3").string());
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"-I", "-B", "-u", (resources.dir.path() / "preview" / "engine.py").string()}));
    EXPECT_EQ(command.working_directory, resources.root());
    const auto has = [&](const std::string& entry) {
      return std::find(command.environment.begin(), command.environment.end(), entry) != command.environment.end();
    };
    EXPECT_TRUE(has("OSTVAR_DATA_DIR=" + cd.installed));
    EXPECT_TRUE(has("PYTHONDONTWRITEBYTECODE=1"));
    const auto library = std::find_if(command.environment.begin(), command.environment.end(), [](const std::string& e) {
      return e.rfind("OSTVAR_ENGINE_LIBRARY=", 0) == 0;
    });
    ASSERT_NE(library, command.environment.end());
    EXPECT_TRUE(fs::is_regular_file(library->substr(std::string("OSTVAR_ENGINE_LIBRARY=").size()))) << *library;

    // The page started the engine through the application.
    QWebEnginePage* page = shell.research()->page();
    EXPECT_EQ(await_text(page, "document.getElementById('engine-status')?.className === 'status good' ? "
                               "document.getElementById('engine-status').textContent : ''"),
              "motor: MONDE01.ETA · interface 1.6");

    // Its own checks, as the self-check runs them.
    evaluate(page, "window.__smoke = ''; runSmokeTests().then(r => { window.__smoke = JSON.stringify(r); });");
    const auto result = nlohmann::json::parse(await_text(page, "window.__smoke"));
    EXPECT_EQ(result["passed"], true) << result.dump(2);
    EXPECT_EQ(result["checksTotal"], 11) << result.dump(2);
    EXPECT_EQ(result["checksPassed"], 11) << result.dump(2);

    // The native game window is not wired to this build's session: said so.
    evaluate(page, "document.getElementById('live-open').click();");
    EXPECT_EQ(await_text(page, "document.getElementById('native-status').className === 'status bad' ? "
                               "document.getElementById('native-status').textContent : ''"),
              std::string("jogo nativo: Falha nativa: ") + ostvar::research::NoGameWindow::kNotWired);
    EXPECT_EQ(shell.session()->error_text(), "");

    if (const char* shots = std::getenv("OV_WINDOW_SHOTS"); shots != nullptr && *shots != '\0') {
      evaluate(page, "document.getElementById('engine-step').click();");
      await_text(page, "document.getElementById('state-frame').textContent.startsWith('30') ? 'x' : ''");
      await_paint(page);
      shell.research()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/research_session.png"));
      // The direct-play page over the same session.
      shell.research()->load_page("ui/playback.html");
      await_text(page, "document.body?.dataset.page === 'playback' && "
                       "document.getElementById('engine-status').className === 'status good' ? 'x' : ''");
      await_paint(page);
      shell.research()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/research_playback.png"));
    }
  }
  // The interpreter ended with the application: nothing was reported.
  EXPECT_TRUE(alerts.empty());
}

TEST(ResearchSession, ATestBSessionFollowsItsPlanWritesItsResultAndQuits) {
  ImportedCd& cd = ImportedCd::shared();
  ASSERT_EQ(cd.error, "");
  Resources resources;
  const std::string result_path = resources.dir / "t.json";
  std::ofstream(resources.dir / "plan.json") << R"({"steps": [
      {"engine": {"action": "step", "frames": 3}},
      {"engine": {"action": "step", "frames": 0}},
      {"open": true},
      {"barrier": true},
      {"export": true}]})";
  PreviewShell shell(place(cd, {"--test-b-session", result_path, "--test-b-plan", resources.dir / "plan.json"}),
                     resources.root(), nullptr);
  std::vector<std::string> alerts;
  shell.shell().alert = [&](const std::string& message) { alerts.push_back(message); };
  int quits = 0;
  shell.shell().quit = [&] { ++quits; };
  shell.launch();
  ASSERT_TRUE(run_until([&] { return quits > 0; }));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_FALSE(shell.session()->process().started());  // ended before the quit

  std::ifstream in(result_path);
  const auto result = nlohmann::json::parse(in);
  EXPECT_EQ(result["commit"], "abc123");
  EXPECT_EQ(result["page"], "index");
  EXPECT_EQ(result["passed"], false);  // the native game window is not wired to this build's session
  const auto& steps = result["steps"];
  ASSERT_EQ(steps.size(), 5u) << result.dump(2);
  EXPECT_EQ(steps[0]["ok"], true);
  EXPECT_EQ(steps[0]["answer"]["frame"], 3);
  EXPECT_EQ(steps[1]["ok"], false);
  EXPECT_EQ(steps[1]["error"], "\"frames\" must be a whole number from 1 to 600");
  EXPECT_EQ(steps[2]["error"], std::string("Falha nativa: ") + ostvar::research::NoGameWindow::kNotWired);
  EXPECT_EQ(steps[3]["answer"]["frame"], 129);
  EXPECT_EQ(steps[4]["ok"], true) << steps[4].dump();
  EXPECT_EQ(steps[4]["answer"]["path"], resources.dir / "t.input.json");
  std::ifstream exported(resources.dir / "t.input.json");
  const auto input = nlohmann::json::parse(exported);
  EXPECT_EQ(input["events"], nlohmann::json::array());
  EXPECT_EQ(input["commit"], "abc123");
}

TEST(ResearchSession, AnInterpreterThatEndsWithAnErrorIsReportedOnceWithItsText) {
  ov_test::TempDir dir;
  fs::create_directories(dir.path() / "Python" / "bin");
  fs::create_directories(dir.path() / "preview" / "ui");
  const fs::path stub = dir.path() / "Python" / "bin" / "python3";
  std::ofstream(stub) << "#!/bin/sh\necho '{\"event\":\"ready\"}'\necho 'Traceback: sem dados' >&2\nexit 3\n";
  fs::permissions(stub, fs::perms::owner_all);
  std::ofstream(dir.path() / "preview" / "ui" / "index.html") << "<!doctype html><p>página";
  std::vector<std::string> alerts;
  PreviewShell shell(
      ShellPlace{{"ostvar-preview", "--test-b-session", dir / "t.json"}, {dir / "m", dir / "d"}, "0.1", "abc123"},
      dir / "preview", nullptr);
  shell.shell().alert = [&](const std::string& message) { alerts.push_back(message); };
  shell.launch();
  ASSERT_TRUE(run_until([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts, std::vector<std::string>{"O motor Python encerrou com código 3.\nTraceback: sem dados\n"});
}

}  // namespace
}  // namespace research_session_test
