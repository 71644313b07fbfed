// "--first-use-quit-at FRACTION" with "--import-from SOURCE": the
// application quits through the import window's "Sair" button once the
// copy it began has reached the fraction of its progress, leaving the
// import's staging folder for the next launch to remove and count.
#pragma once

#include <optional>
#include <string>

namespace ostvar::windows {
class ImportWindow;
}

namespace ostvar::windows::player_checks {

// The fraction a text gives: a plain decimal number from 0 to 1, read
// without the locale; none otherwise (the command line refuses it first).
std::optional<double> quit_fraction(const std::string& text);

// Tests at once, then every 0.05 s: while the window is busy and its
// progress has reached `fraction`, clicks its quit button. The tests end with
// the window, and once its import has ended without reaching the fraction.
void quit_import_mid_copy(ImportWindow& window, double fraction);

}  // namespace ostvar::windows::player_checks
