// The application speaks Brazilian Portuguese throughout, whatever the
// system's language: Qt's own texts (the file dialogs, the standard buttons
// of alerts) come from Qt's translations as Debian ships them
// (qt6-translations-l10n), and dates and numbers follow the Brazilian locale.
// Start-up notes Qt prints about the desktop (no runtime folder, no sound
// server) are not errors of the game: they are printed as notes.
#pragma once

#include <optional>
#include <string>

class QCoreApplication;
class QTranslator;

namespace ostvar::windows {

// Makes Brazilian Portuguese the default locale and installs Qt's
// translation for it (owned by `app`); none when Qt's translation is not
// installed (Qt's texts then stay in English).
QTranslator* use_brazilian_portuguese(QCoreApplication& app);

// The note a start-up message of Qt's becomes ("ostvar: nota: " and the
// message), or none for a message that is not one of those notes.
std::optional<std::string> startup_note(const std::string& category, const std::string& message);

// Routes Qt's messages through startup_note before the application starts;
// other messages reach Qt's own handler unchanged.
void print_startup_messages_as_notes();

}  // namespace ostvar::windows
