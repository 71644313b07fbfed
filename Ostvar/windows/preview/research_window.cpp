/*
 * Shows the session root's pages in a web view and holds them to that folder with two checks:
 * SessionPage judges navigations and SessionRootInterceptor judges requests. Both keep a copy of
 * the root, print what they refuse to standard error and remember it in a list of their own. The
 * window builds the profile first, then the interceptor, the page with its scripts, and the view,
 * and takes the view and page down ahead of the profile.
 */
#include "Ostvar/windows/preview/research_window.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

#include <cstdio>
#include <utility>

#include "Ostvar/research/session_navigation.hpp"
#include "Ostvar/settings/preview_launch.hpp"

namespace ostvar::windows {

SessionRootInterceptor::SessionRootInterceptor(std::filesystem::path root, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), root_(std::move(root)) {}

// Host and path are passed still percent-encoded, so a space arrives as "%20" and decoding is left
// to the rule. Returning without block() lets the request go on.
void SessionRootInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  const std::string scheme = url.scheme().toStdString();
  const std::string path = url.path(QUrl::FullyEncoded).toStdString();
  const std::string host = url.host(QUrl::FullyEncoded).toStdString();
  if (settings::preview::request_allowed(root_, scheme, host, path)) return;
  info.block(true);
  const QString shown = url.toString(QUrl::FullyEncoded);
  std::fprintf(stderr, "ostvar-preview: refused a page request outside the session root: %s\n",
               shown.toUtf8().constData());
  // Held for the append alone; the formatting and printing are done before it.
  std::lock_guard lock(mutex_);
  refused_.append(shown);
}

// Gives a copy made under the lock, so the caller can walk it while further requests are refused.
QStringList SessionRootInterceptor::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

SessionPage::SessionPage(std::filesystem::path root, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), root_(std::move(root)) {}

// The main-frame flag is unused, so embedded frames are held to the same rule.
bool SessionPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (research::navigation_allowed(root_, url.scheme().toStdString(), url.host(QUrl::FullyEncoded).toStdString(),
                                   url.path(QUrl::FullyEncoded).toStdString()))
    return true;
  const QString shown = url.toString(QUrl::FullyEncoded);
  std::fprintf(stderr, "ostvar-preview: refused a navigation outside the session root: %s\n",
               shown.toUtf8().constData());
  refused_.append(shown);
  return false;
}

ResearchWindow::ResearchWindow(std::filesystem::path root, const std::vector<std::string>& scripts, QWidget* parent)
    : QMainWindow(parent), root_(std::move(root)) {
  // No storage name: an off-the-record profile, nothing kept on disk.
  profile_ = new QWebEngineProfile(this);
  // Owned by the profile, which does not take ownership through setUrlRequestInterceptor.
  interceptor_ = new SessionRootInterceptor(root_, profile_);
  profile_->setUrlRequestInterceptor(interceptor_);
  page_ = new SessionPage(root_, profile_, this);
  auto* settings = page_->settings();
  // Lets a file page read other local files; those requests still pass through the interceptor.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  int n = 0;
  for (const auto& source : scripts) {
    QWebEngineScript script;
    script.setName(QStringLiteral("ostvar-preview-%1").arg(n++));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromStdString(source));
    page_->scripts().insert(script);
  }
  // The page draws on the window's own background.
  page_->setBackgroundColor(Qt::transparent);
  view_ = new QWebEngineView(this);
  view_->setPage(page_);

  setWindowTitle(QString::fromUtf8(kTitle));
  QPalette palette = this->palette();
  // About 17, 22, 25 on the 0 to 255 scale; it shows through the transparent page.
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.067f, 0.086f, 0.098f, 1.0f));
  setPalette(palette);
  setAutoFillBackground(true);
  setCentralWidget(view_);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kWidth, kHeight);
}

// The profile is the window's child and was created before the page, so leaving both to QObject's
// clean-up would destroy it first.
ResearchWindow::~ResearchWindow() {
  // The view and the page go before their profile.
  delete view_;
  delete page_;
}

// An absolute path would replace root_ in the join.
void ResearchWindow::load_page(const std::string& relative) {
  view_->load(QUrl::fromLocalFile(QString::fromStdString((root_ / relative).string())));
}

void ResearchWindow::centre() {
  // With no screen at all the window stays where it is.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame includes the title bar, and move() places the frame's corner: 1400 wide on an
  // available 1920 leaves 260 on either side.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

// Shown first, since a hidden window cannot be activated.
void ResearchWindow::present() {
  show();
  raise();
  activateWindow();
}

}  // namespace ostvar::windows
