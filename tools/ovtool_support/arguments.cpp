#include "arguments.hpp"

#include <cstdio>
#include <limits>

#include "data/game_files.hpp"

namespace ovtool {

namespace {

constexpr std::size_t kShownCharacters = 60;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_of(std::string_view text, bool (*digit)(char)) {
  for (const char c : text) {
    if (!digit(c)) return false;
  }
  return !text.empty();
}

// "(--frames takes 0 to 4294967295)", "(ADDRESS takes 0 to 4294967295, in decimal or 0x hex)".
std::string what_it_takes(std::string_view option, std::uint32_t least, std::uint32_t most, Digits digits) {
  return " (" + std::string(option) + " takes " + std::to_string(least) + " to " + std::to_string(most) +
         (digits == Digits::decimal_or_hex ? ", in decimal or 0x hex)" : ")");
}

}  // namespace

std::string quoted_value(std::string_view text) {
  std::string out = "\"";
  std::size_t shown = 0;
  for (const char c : text) {
    if (shown == kShownCharacters) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{byte});
      out += escaped;
    } else {
      out += c;
    }
    ++shown;
  }
  return out + "\"";
}

bool is_option_word(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

std::optional<std::uint32_t> read_number(std::string_view option, std::string_view text, std::uint32_t least,
                                         std::uint32_t most, std::string& error, Digits digits) {
  std::string_view digits_given = text;
  unsigned base = 10;
  if (digits == Digits::decimal_or_hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits_given.remove_prefix(2);
    base = 16;
  }
  const auto refused = [&](const char* why) {
    error = std::string(option) + " " + quoted_value(text) + ": " + why + what_it_takes(option, least, most, digits);
    return std::nullopt;
  };
  if (!all_of(digits_given, base == 16 ? is_hex_digit : is_digit)) {
    if (text.size() > 1 && text[0] == '-' && all_of(text.substr(1), is_digit)) return refused("negative");
    return refused(digits == Digits::decimal ? "not a number in decimal digits"
                                             : "not a number in decimal digits or 0x hex");
  }
  std::uint64_t value = 0;
  for (const char c : digits_given) {
    const unsigned d = is_digit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    value = value * base + d;
    if (value > std::numeric_limits<std::uint32_t>::max()) return refused("too large");
  }
  if (value > most) return refused("too large");
  if (value < least) return refused("too small");
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> take_number(const Args& args, std::size_t& i, std::uint32_t least, std::uint32_t most,
                                         std::string& error, Digits digits) {
  const std::string_view option = args[i];
  if (i + 1 >= args.size()) {
    error = std::string(option) + " needs a number" + what_it_takes(option, least, most, digits);
    return std::nullopt;
  }
  return read_number(option, args[++i], least, most, error, digits);
}

std::optional<std::string_view> take_value(const Args& args, std::size_t& i, std::string_view what, std::string& error,
                                           std::string_view named) {
  const std::string option(named.empty() ? args[i] : named);
  if (i + 1 >= args.size()) {
    error = option + " needs " + std::string(what);
    return std::nullopt;
  }
  const std::string_view value = args[i + 1];
  if (value.empty()) {
    error = option + " needs " + std::string(what) + "; an empty name names none";
    return std::nullopt;
  }
  if (is_option_word(value)) {
    error = option + " needs " + std::string(what) + ", not the option word " + quoted_value(value) +
            " (a name that starts with '-' is written ./" + std::string(value) + ")";
    return std::nullopt;
  }
  ++i;
  return value;
}

bool check_positionals(const Args& given, std::initializer_list<std::string_view> names, std::size_t required,
                       std::string& error) {
  for (const std::string_view arg : given) {
    if (is_option_word(arg)) {
      error = "unknown option " + quoted_value(arg) + " (a file or folder whose name starts with '-' is written ./" +
              std::string(arg) + ")";
      return false;
    }
  }
  std::size_t at = 0;
  for (const std::string_view name : names) {
    if (at == given.size()) {
      if (at < required) error = std::string(name) + " is missing";
      return at >= required;
    }
    if (given[at].empty()) {
      error = std::string(name) + " is empty: an empty name names nothing";
      return false;
    }
    ++at;
  }
  if (at < given.size()) {
    error = "unexpected argument " + quoted_value(given[at]);
    return false;
  }
  return true;
}

bool check_stage_name(std::string_view option, std::string_view text, std::string& error) {
  if (ov_core::game_files::stage_file_name(text)) return true;
  error = std::string(option) + " " + quoted_value(text) +
          ": não é o nome de uma fase (um arquivo da pasta WORLD, como MONDE01.ETA ou MONDE09B.ETA)";
  return false;
}

int refuse(std::string_view command, std::string_view error, std::string_view usage) {
  if (!error.empty()) {
    std::fprintf(stderr, "ovtool %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
                 static_cast<int>(error.size()), error.data());
  }
  std::fprintf(stderr, "%.*s", static_cast<int>(usage.size()), usage.data());
  if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stderr);
  return 2;
}

}  // namespace ovtool
