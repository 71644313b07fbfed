// The words of a command line as its one reader (Ostvar/self_checks/
// command_line.hpp) takes them: the options it gives, each once with its
// values, and the numbers an option's value may hold, each read whole and
// without the locale (a Portuguese locale's comma is no decimal point).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostvar::settings::command_words {

// The options of a command line once read: each option given, once, with
// its values, in the order given.
using GivenOptions = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A whole number of digits only (no sign, blank, exponent or fraction)
// within 64 bits; none for any other text.
std::optional<std::uint64_t> whole_number(std::string_view text);

// A decimal number, the whole text: an optional sign, digits with an
// optional fraction, an optional exponent; no blank, hexadecimal, infinity
// or NaN, and nothing beyond the largest finite double. None when the text
// is no such number.
std::optional<double> plain_decimal(std::string_view text);

}  // namespace ostvar::settings::command_words
