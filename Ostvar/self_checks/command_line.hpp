// The self-check and benchmark options of a command line, checked before
// anything starts: an option given without its value (the last argument,
// or an empty one) is refused by name rather than taken as absent, so a
// check asked for never quietly becomes a plain start; a report path that
// names no file, or one its own capture would overwrite, is refused too; and
// a value of a fixed form (the fraction of --first-use-quit-at) must have it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostvar::self_checks {

// Why the command line cannot start the checks it asks for, in words
// naming the option ("--player-smoke sem valor: indique o arquivo do relatório (REPORT.json)");
// none when every such option has a usable value. The program says it and
// ends with 2, before any window.
std::optional<std::string> refused_arguments(const std::vector<std::string>& arguments);

// Why `path` cannot be a self-check's report: it names no file (empty, or a
// folder's name as "dir/" or "."), or its main capture, the path with its
// extension made ".png", is the report itself. None when it can.
std::optional<std::string> report_path_refusal(const std::string& path);

// A decimal number, the whole text: an optional sign, digits with an
// optional fraction, an optional exponent, read without the locale (a
// Portuguese locale's comma is no decimal point); no blank, hexadecimal,
// infinity or NaN. None when the text is no such number.
std::optional<double> plain_decimal(std::string_view text);

}  // namespace ostvar::self_checks
