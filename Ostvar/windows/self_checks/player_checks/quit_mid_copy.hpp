// "--first-use-quit-at FRACTION" with "--import-from SOURCE": the
// application quits through the import window's "Sair" button once the
// copy it began has reached the fraction of its progress, leaving the
// import's staging folder for the next launch to remove and count; a copy
// that fails before it ends the program with a failure status.
#pragma once

namespace ostvar::windows {
class ImportWindow;
}

namespace ostvar::windows::player_checks {

// Tests at once, then every 0.05 s: while the window is busy and its
// progress has reached `fraction`, clicks its quit button. The tests end with
// the window, and once its import has ended without reaching the fraction.
// An import that fails meanwhile ends the program: its refusal goes to the
// standard error ("ostvar: ...") and the program ends with 1, as the import
// without a window does, rather than waiting for a person to read the alert.
void quit_import_mid_copy(ImportWindow& window, double fraction);

}  // namespace ostvar::windows::player_checks
