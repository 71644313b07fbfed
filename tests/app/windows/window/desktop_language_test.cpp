// The application's language: Qt's own texts and dates in Brazilian
// Portuguese, and the desktop's start-up messages printed as notes.
#include "Ostvar/windows/desktop_language.hpp"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace desktop_language_test {
namespace {

using ostvar::windows::startup_note;

TEST(DesktopLanguage, QtTextsAndDatesAreBrazilianPortuguese) {
  // A default-constructed QLocale copies the current default locale, so it is taken before the
  // call below replaces that default. The last line of the test puts it back.
  const QLocale before;
  QTranslator* translator = ostvar::windows::use_brazilian_portuguese(*qApp);
  EXPECT_EQ(QLocale().name().toStdString(), "pt_BR");
  // In the format, the quoted 'de' is literal text, d is the day without a leading zero and MMMM
  // the full month name, so 2026-12-15 reads "15 de dezembro". QLocale() here picks up the new
  // default.
  EXPECT_EQ(QLocale().toString(QDate(2026, 12, 15), QStringLiteral("d 'de' MMMM")).toStdString(), "15 de dezembro");
  // Debian's qt6-translations-l10n, which scripts/setup installs.
  ASSERT_NE(translator, nullptr) << "Qt's Portuguese translation (qt_pt_BR.qm) is not installed";
  // The standard buttons of the alerts and file dialogs.
  QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  // Button texts may hold an & that marks the shortcut letter, so it is taken out before
  // comparing. text() returns a copy, and the button keeps its marker.
  EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')) == QStringLiteral("Cancelar"))
      << buttons.button(QDialogButtonBox::Cancel)->text().toStdString();
  EXPECT_TRUE(buttons.button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')) == QStringLiteral("Abrir"))
      << buttons.button(QDialogButtonBox::Open)->text().toStdString();
  // The translator leaves the application before it is deleted, and the old locale returns, so
  // tests later in the same process start from the earlier language.
  QCoreApplication::removeTranslator(translator);
  delete translator;
  QLocale::setDefault(before);
}

TEST(DesktopLanguage, StartUpMessagesOfTheDesktopAreNotes) {
  const struct {
    const char* category;
    const char* message;
    std::optional<std::string> note;
  } cases[] = {
      {"default", "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'",
       "ostvar: nota: QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'"},
      {"qt.multimedia.pulseaudio", "Failed to connect to the server", "ostvar: nota: Failed to connect to the server"},
      {"default", "PulseAudioService: pa_context_connect() failed",
       "ostvar: nota: PulseAudioService: pa_context_connect() failed"},
      {"default", "QStandardPaths: wrong permissions on runtime directory /tmp/r, 0755 instead of 0700",
       "ostvar: nota: QStandardPaths: wrong permissions on runtime directory /tmp/r, 0755 instead of 0700"},
      {"default", "QStandardPaths: the settings folder is missing", std::nullopt},
      {"qt.qpa.xcb", "could not connect to display", std::nullopt},
      {"default", "OpenGL 3.3 unavailable", std::nullopt},
  };
  // Whole optionals are compared: a message that is no note must give nullopt, and an empty string
  // would fail. The row about the missing settings folder shows that the "QStandardPaths:" prefix
  // alone does not make a note.
  for (const auto& c : cases) EXPECT_EQ(startup_note(c.category, c.message), c.note) << c.message;
}

}  // namespace
}  // namespace desktop_language_test
