// The preview edition's research window, "Ostvar-ptbr — Sessão jogável": a
// web view over the pages of the session root, in a profile that keeps
// nothing on disk. The scripts given at creation run at document creation
// in the page's main world (main frame only), before the page's own. Every
// request of the page (the page, its subresources, its navigations) goes
// through the local-file rule: a file inside the session root (after
// decoding, symlinks and ".." resolved) or a request that reads nothing
// (data:, blob:, about:); everything else is refused. A navigation, which
// the page asks for first, must go to a file inside the root.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;

namespace ostvar::windows {

class SessionRootInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  explicit SessionRootInterceptor(std::filesystem::path root, QObject* parent = nullptr);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  // The URLs refused so far, in order.
  QStringList refused() const;

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  QStringList refused_;
};

// The page of the session: navigations inside the session root only.
class SessionPage : public QWebEnginePage {
  Q_OBJECT

 public:
  SessionPage(std::filesystem::path root, QWebEngineProfile* profile, QObject* parent = nullptr);
  // The navigations refused so far, in order.
  const QStringList& refused_navigations() const { return refused_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;

 private:
  std::filesystem::path root_;
  QStringList refused_;
};

class ResearchWindow : public QMainWindow {
  Q_OBJECT

 public:
  inline static const char* const kTitle = "Ostvar-ptbr — Sessão jogável";
  static constexpr int kWidth = 1360;
  static constexpr int kHeight = 900;
  static constexpr int kMinimumWidth = 1080;
  static constexpr int kMinimumHeight = 740;

  ResearchWindow(std::filesystem::path root, const std::vector<std::string>& scripts, QWidget* parent = nullptr);
  ~ResearchWindow() override;

  // Loads a page given relative to the session root.
  void load_page(const std::string& relative);
  // Centres the window on its screen.
  void centre();
  // Brings the window to the front with the keyboard.
  void present();

  QWebEngineView* view() const { return view_; }
  SessionPage* page() const { return page_; }
  SessionRootInterceptor* interceptor() const { return interceptor_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  QWebEngineProfile* profile_;
  SessionRootInterceptor* interceptor_;
  SessionPage* page_;
  QWebEngineView* view_;
};

}  // namespace ostvar::windows
