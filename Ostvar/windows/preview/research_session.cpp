/*
 * Joins four parties: the page in the window's web view, the interpreter's process, the native
 * game window and the page self-check. A page message enters through EngineChannel, is parsed in
 * receive and served by the bridge; interpreter lines and status updates travel back as JavaScript
 * calls into the page. The nested port classes hold nothing but a reference to the session and
 * turn the calls of the bridge, the self-check and the process into work on its members. Script
 * errors and the interpreter's standard error gather in errors_, which feeds the exit report and
 * the self-check's error text.
 */
#include "Ostvar/windows/preview/research_session.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Ostvar/presentation/surface.hpp"
#include "Ostvar/research/message_forms.hpp"
#include "Ostvar/research/reply_envelope.hpp"
#include "Ostvar/windows/main_thread.hpp"
#include "Ostvar/windows/preview/research_window.hpp"
#include "common/file_io.hpp"

namespace ostvar::windows {

namespace {

// The world the application's own scripts and the web channel live in: the
// page's scripts cannot reach it, and it has no script in embedded frames.
constexpr quint32 kChannelWorld = QWebEngineScript::ApplicationWorld;

// Takes the page's "ostvar-engine" events (their detail is the message as
// JSON text) to the channel object "engine", keeping those that come before
// the channel is connected.
constexpr const char* kChannelScript = R"((function () {
  var waiting = [], engine = null;
  function deliver(kind, text) {
    if (engine) kind === 'post' ? engine.post(text) : engine.checks_ended(text);
    else waiting.push([kind, text]);
  }
  document.addEventListener('ostvar-engine', function (event) {
    if (typeof event.detail === 'string') deliver('post', event.detail);
  });
  document.addEventListener('ostvar-checks-ended', function (event) {
    if (typeof event.detail === 'string') deliver('checks', event.detail);
  });
  function connect() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      engine = channel.objects.engine;
      waiting.splice(0).forEach(function (item) { deliver(item[0], item[1]); });
    });
  }
  if (window.qt && qt.webChannelTransport) connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();)";

// Runs the page's checks in its own world; their end goes back as the DOM
// event "ostvar-checks-ended" carrying {"value": result} or {"failure": text}.
constexpr const char* kRunChecksScript = R"((async function () {
  var ended;
  try {
    var result = await window.runSmokeTests().catch(e=>({passed:false,error:String(e),stack:e.stack,diagnostics:window.smokeDiagnostics?window.smokeDiagnostics():{}}));
    ended = JSON.stringify({ value: result === undefined ? null : result });
  } catch (e) {
    ended = JSON.stringify({ failure: String(e) });
  }
  document.dispatchEvent(new CustomEvent('ostvar-checks-ended', { detail: ended }));
})();)";

// Injected at document creation, so the event listeners stand before the page's own scripts can
// dispatch anything. The world must be the one given to setWebChannel, because
// qt.webChannelTransport exists in that world alone.
QWebEngineScript channel_script(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(kChannelWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(source);
  return script;
}

// A page call wrapped so that an exception it raises comes back as text.
QString reporting(const std::string& script) {
  // The script's own value is dropped: the wrapper yields null after a normal run and the stack
  // (or the exception as text) after a throw, so evaluate can tell the two apart by type. The
  // closing brace follows on the same line, so a script must not end in a "//" comment.
  return QStringLiteral("(function(){try{") + QString::fromStdString(script) +
         QStringLiteral("}catch(e){return String(e&&e.stack?e.stack:e);}return null;})()");
}

}  // namespace

// Invoked by name from kChannelScript, as is checks_ended; renaming either slot means changing the
// script text too.
void EngineChannel::post(const QString& text) { session_.receive(text); }

void EngineChannel::checks_ended(const QString& text) { session_.checks_ended(text); }

// The page as the message bridge sees it.
class ResearchSession::Page final : public research::PagePort {
 public:
  explicit Page(ResearchSession& session) : session_(session) {}

  void evaluate(const std::string& script) override { session_.evaluate(script); }

  void snapshot(std::function<void(std::optional<std::vector<std::uint8_t>>)> done) override {
    // The grab and the PNG encoding are synchronous, so done has run, once, by the time this
    // returns, whichever path is taken.
    const QImage image = session_.window_.view()->grab().toImage();
    if (image.isNull()) {
      done(std::nullopt);
      return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
      done(std::nullopt);
      return;
    }
    done(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }

  void choose_export(const std::string& proposed, std::function<void(std::optional<std::string>)> done) override {
    // open() returns at once and the answer comes with the finished signal. The dialog deletes
    // itself through the event loop after closing, so its selected files can still be read in the
    // handler. Cancelling, or accepting with no file, answers with none. The session is the
    // connection's context: if it is destroyed first, done is not called.
    auto* dialog = new QFileDialog(&session_.window_, QString::fromUtf8(research::kExportPanelTitle));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(proposed));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, &session_, [dialog, done = std::move(done)](int result) {
      const QStringList files = dialog->selectedFiles();
      if (result == QDialog::Accepted && !files.isEmpty())
        done(files.first().toStdString());
      else
        done(std::nullopt);
    });
    dialog->open();
  }

 private:
  ResearchSession& session_;
};

// The session as the page self-check sees it.
class ResearchSession::CheckPort final : public research::PageCheckPort {
 public:
  explicit CheckPort(ResearchSession& session) : session_(session) {}

  double now() override { return presentation::uptime_seconds(); }
  bool window_visible() override { return session_.window_.isVisible(); }

  void capture_page(const std::string& path, std::function<void()> done) override {
    session_.page_->snapshot([path, done = std::move(done)](std::optional<std::vector<std::uint8_t>> png) {
      // A capture that cannot be written is left out; the run goes on.
      if (png && !png->empty()) ov_common::file_io::write(path, std::span<const std::uint8_t>(*png));
      done();
    });
  }

  bool exists(const std::string& path) override {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling symlink counts as existing. An
    // error, such as a folder that may not be read, counts as absent. The test of error must stay
    // on the right of &&, after the call has filled it.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
  }

  void run_checks(std::function<void(nlohmann::json, std::optional<std::string>)> done) override {
    session_.run_checks(std::move(done));
  }

  void schedule(double seconds, std::function<void()> work) override {
    // Seconds are cut to whole milliseconds: 0.25 becomes 250, and 0.0004 becomes 0, which runs on
    // the next pass of the event loop. With the session as context, pending work is dropped when
    // the session is destroyed.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &session_, std::move(work));
  }

  void quit() override {
    // The interpreter is stopped before the application is asked to end, so no handler of it runs
    // during the shutdown.
    session_.stop();
    session_.port_.quit();
  }

  std::string error_text() override { return session_.errors_.text(); }

 private:
  ResearchSession& session_;
};

// The session as the message bridge sees it.
class ResearchSession::BridgePort final : public research::SessionPort {
 public:
  explicit BridgePort(ResearchSession& session) : session_(session) {}

  // process_ is still null while the constructor builds the bridge; a line relayed then is
  // dropped.
  void relay(const std::string& line) override {
    if (session_.process_) session_.process_->write_line(line);
  }
  void smoke_progress(const nlohmann::json& progress) override { session_.self_check_->progress(progress); }
  void smoke_ready(const nlohmann::json& accepted) override { session_.self_check_->ready(accepted); }
  void finish_smoke(nlohmann::json result) override { session_.self_check_->finish(std::move(result)); }
  // Goes through CheckPort::quit rather than the shell's port directly, so the interpreter is
  // stopped on this way out as well.
  void end_test_b() override { session_.check_port_->quit(); }
  bool session_window_visible() override { return session_.window_.isVisible(); }

 private:
  ResearchSession& session_;
};

// The session as its interpreter's process sees it.
class ResearchSession::ProcessPort final : public research::InterpreterPort {
 public:
  explicit ProcessPort(ResearchSession& session) : session_(session) {}

  void post(std::function<void()> work) override { session_.main_->post(std::move(work)); }
  // An exception raised by the page's receive handler ends up in errors_, next to the
  // interpreter's own error output.
  void line(const std::string& line) override { session_.evaluate(research::receive_call(line)); }
  void error_output(std::string_view bytes) override { session_.errors_.append_output(bytes); }
  void exited(int status) override {
    // Once the self-check has finished, the interpreter's end is no news.
    if (session_.self_check_->finished()) return;
    // The error text gathered up to now becomes part of the decision; when exit_report gives none,
    // the exit passes without a failure report.
    if (const auto report = research::exit_report(status, session_.errors_.text())) session_.port_.fail(*report);
  }
  void write_failed(const std::string& description) override {
    session_.port_.fail(research::kWriteFailure + description);
  }

 private:
  ResearchSession& session_;
};

// The ports are made in the initialiser list because the bridge, the self-check and the process
// built in the body take references to them. Handing them a half-built session works since their
// constructors store the reference and call nothing on it.
ResearchSession::ResearchSession(ResearchWindow& window, Place place, const settings::preview::PreviewLaunch& launch,
                                 research::GameWindowPort& game_window, ResearchSessionPort& port, QObject* parent)
    : QObject(parent),
      window_(window),
      place_(std::move(place)),
      port_(port),
      main_(std::make_unique<QtMainThread>(this)),
      page_(std::make_unique<Page>(*this)),
      check_port_(std::make_unique<CheckPort>(*this)),
      bridge_port_(std::make_unique<BridgePort>(*this)),
      process_port_(std::make_unique<ProcessPort>(*this)) {
  research::BridgeSettings settings;
  // The three modes follow from which output paths were given: a launch with just a screenshot
  // path sets screenshot to true and leaves smoke_test and test_b_session false.
  settings.options.smoke_test = launch.smoke_output.has_value();
  settings.options.screenshot = launch.screenshot_output.has_value();
  settings.options.test_b_session = launch.test_b_output.has_value();
  settings.options.test_b_record_only = launch.test_b_record_only;
  settings.smoke_mode = launch.smoke_mode;
  // Read from the member place_: the parameter was moved from in the initialiser list.
  settings.commit = place_.commit;
  settings.smoke_output = launch.smoke_output;
  settings.screenshot_output = launch.screenshot_output;
  settings.test_b_output = launch.test_b_output;
  bridge_ = std::make_unique<research::MessageBridge>(std::move(settings), *page_, game_window, *bridge_port_);

  research::PageSelfCheckSettings check;
  check.report = launch.smoke_output;
  check.screenshot = launch.screenshot_output;
  check.ready_delay_ms = launch.ready_delay_ms;
  check.bundle_path = place_.resources;
  self_check_ = std::make_unique<research::PageSelfCheck>(std::move(check), *check_port_, place_.launched);

  // Created here but not started; launch_engine does that.
  process_ = std::make_unique<research::InterpreterProcess>(*process_port_);

  // The channel and the application's own scripts, in a world of their own.
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  const QString channel_library = library.open(QIODevice::ReadOnly) ? QString::fromUtf8(library.readAll()) : QString();
  channel_ = new QWebChannel(this);
  engine_ = new EngineChannel(*this, this);
  // The name must match channel.objects.engine in kChannelScript.
  channel_->registerObject(QStringLiteral("engine"), engine_);
  QWebEnginePage* web = window_.page();
  web->setWebChannel(channel_, kChannelWorld);
  // The library defines QWebChannel, which the second script may need the moment it runs, so it is
  // inserted first.
  web->scripts().insert(channel_script(QStringLiteral("ostvar-channel-library"), channel_library));
  web->scripts().insert(channel_script(QStringLiteral("ostvar-channel"), QString::fromUtf8(kChannelScript)));
  connect(web, &QWebEnginePage::renderProcessTerminated, this,
          [this] { port_.fail("Web content process terminated"); });
  // The success flag is ignored: document_loaded is told of a failed load as well as a good one.
  connect(web, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (self_check_->enabled()) self_check_->document_loaded();
  });
}

void ResearchSession::forward_update(const nlohmann::json& status) {
  // Counts calls, not deliveries: the page may not have run the reply yet when the number is read.
  ++forwarded_updates_;
  bridge_->reply(std::nullopt, status, std::nullopt);
}

void ResearchSession::forward_recorded(std::uint64_t frame, const nlohmann::json& event) {
  // The braces build a JSON object, not an array, because both inner lists are a string key
  // followed by a value: frame 120 arrives as an object whose "frame" is 120 beside its "event".
  evaluate("window.recordNativeInput(" + research::page_json({{"frame", frame}, {"event", event}}) + ");");
}

void ResearchSession::toggle_recording() { evaluate("window.toggleRecording();"); }

void ResearchSession::export_recording() { evaluate("window.exportRecording();"); }

void ResearchSession::start_self_check() {
  // The timer is kept after it stops, so a second call does nothing, even once the self-check has
  // finished.
  if (!self_check_->enabled() || readiness_timer_ != nullptr) return;
  readiness_timer_ = new QTimer(this);
  readiness_timer_->setInterval(static_cast<int>(research::kReadinessTick * 1000));
  // A finish that came from elsewhere is noticed at the next timeout: tick is called once more and
  // then the timer stops.
  connect(readiness_timer_, &QTimer::timeout, this, [this] {
    self_check_->tick();
    if (self_check_->finished()) readiness_timer_->stop();
  });
  readiness_timer_->start();
}

// The script is asynchronous, so runJavaScript could not hand back its result; it returns as a DOM
// event through the channel to checks_ended, where the stored callback is called. There is one
// slot for it: a second run begun before the first ends replaces the first callback. The main
// world is needed to reach window.runSmokeTests.
void ResearchSession::run_checks(std::function<void(nlohmann::json, std::optional<std::string>)> done) {
  checks_done_ = std::move(done);
  window_.page()->runJavaScript(QString::fromUtf8(kRunChecksScript), QWebEngineScript::MainWorld);
}

void ResearchSession::checks_ended(const QString& text) {
  // An end nobody waits for, such as a repeated event, is dropped.
  if (!checks_done_) return;
  // The slot is emptied before the call, so done may start another run and store a new callback.
  // The explicit null is needed because a moved-from std::function has no specified state.
  auto done = std::move(checks_done_);
  checks_done_ = nullptr;
  if (text.size() > static_cast<qsizetype>(research::kMessageLimit)) {
    done(nlohmann::json(), std::string(research::kInvalidSmokeResponse));
    return;
  }
  const QByteArray utf8 = text.toUtf8();
  // The view borrows from utf8, which has to live through the parse. Text that does not parse
  // becomes JSON null and falls to the last branch.
  const auto ended = research::page_message(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))
                         .value_or(nlohmann::json());
  // The presence of the key decides, so {"value": null} is a valid result, and "value" wins if
  // both keys are there. A "failure" that is not text, such as {"failure": 3}, is answered with
  // kInvalidSmokeResponse.
  if (ended.is_object() && ended.contains("value")) {
    done(ended.at("value"), std::nullopt);
  } else if (ended.is_object() && ended.contains("failure") && ended.at("failure").is_string()) {
    done(nlohmann::json(), ended.at("failure").get<std::string>());
  } else {
    done(nlohmann::json(), std::string(research::kInvalidSmokeResponse));
  }
}

// Stops the interpreter while the ports and errors_, which its handlers use, are still alive.
ResearchSession::~ResearchSession() { stop(); }

// The command is stored before the start, so command() shows what was tried even when starting
// failed.
std::optional<std::string> ResearchSession::launch_engine() {
  command_ = research::interpreter_command(place_.resources, place_.session_root, research::current_environment(),
                                           place_.engine_library, place_.data_folder);
  return process_->start(command_);
}

// Can run twice, from CheckPort::quit and again from the destructor.
void ResearchSession::stop() {
  if (process_) process_->stop();
}

// The early size test refuses nothing that would fit in UTF-8, which takes at least one byte for
// each UTF-16 unit: "é" is one unit and two bytes. Text that is too long or does not parse is
// dropped with no answer to the page.
void ResearchSession::receive(const QString& text) {
  // Counted in UTF-16 units first, so a huge text is never converted.
  if (text.size() > static_cast<qsizetype>(research::kMessageLimit)) return;
  const QByteArray utf8 = text.toUtf8();
  const auto message =
      research::page_message(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (!message) return;
  bridge_->serve(*message, true);
}

// The result arrives later, perhaps after the session is gone, hence the guarded pointer in the
// callback.
void ResearchSession::evaluate(const std::string& script) {
  window_.page()->runJavaScript(reporting(script), QWebEngineScript::MainWorld,
                                [self = QPointer<ResearchSession>(this)](const QVariant& result) {
                                  // A string can only be the error text from the wrapper; a normal
                                  // run gives null.
                                  if (self && result.typeId() == QMetaType::QString)
                                    self->errors_.append_text(research::kPageError + result.toString().toStdString());
                                });
}

}  // namespace ostvar::windows
