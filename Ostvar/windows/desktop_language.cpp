#include "Ostvar/windows/desktop_language.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include <cstdio>
#include <string_view>

namespace ostvar::windows {

QTranslator* use_brazilian_portuguese(QCoreApplication& app) {
  const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  QLocale::setDefault(brazil);
  auto* translator = new QTranslator(&app);
  if (!translator->load(brazil, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  if (!QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

std::optional<std::string> startup_note(const std::string& category, const std::string& message) {
  const auto starts = [](std::string_view text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; };
  // Qt makes its own runtime folder when the session has none, or says how
  // the one it found is set up.
  const bool runtime_folder =
      starts(message, "QStandardPaths: ") &&
      (message.find("XDG_RUNTIME_DIR") != std::string::npos || message.find("runtime directory") != std::string::npos);
  // The sound output's reports of a missing or refusing sound server: the
  // game then plays without sound, as its status says.
  const bool sound_server = starts(category, "qt.multimedia") || starts(message, "PulseAudioService: ");
  if (!runtime_folder && !sound_server) return std::nullopt;
  return "ostvar: nota: " + message;
}

namespace {

QtMessageHandler qt_handler = nullptr;

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
    const std::string category = context.category != nullptr ? context.category : "";
    if (const auto note = startup_note(category, message.toStdString())) {
      std::fprintf(stderr, "%s\n", note->c_str());
      return;
    }
  }
  if (qt_handler != nullptr) qt_handler(type, context, message);
}

}  // namespace

void print_startup_messages_as_notes() { qt_handler = qInstallMessageHandler(route); }

}  // namespace ostvar::windows
