/*
 * Reads and checks the words of one command line and prints what is wrong with them. The readers
 * return nothing or false and leave a sentence in `error`; refuse passes that sentence to say,
 * which masks it through shown_message before it reaches standard error. take_number and
 * take_value walk the argument list through the caller's index, and check_positionals judges the
 * words left over. No state is kept between calls.
 */
#include "arguments.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/shown_text.hpp"
#include "common/stage_names.hpp"

namespace ovtool {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Empty text is false, which is how read_number comes to refuse an empty value.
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

std::string quoted_value(std::string_view text) { return ov_common::shown_text::quoted(text); }

// Copies the message word by word, keeping each space, so a long path is cut without touching the
// sentence around it.
std::string shown_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  std::size_t i = 0;
  while (i < message.size()) {
    if (message[i] == ' ') {
      out += ' ';
      ++i;
      continue;
    }
    std::size_t end = message.find(' ', i);
    if (end == std::string_view::npos) end = message.size();
    std::string_view word = message.substr(i, end - i);
    if (word.size() > ov_common::shown_text::kLongest) {
      // The colon or comma that ends the word is the message's own.
      const std::size_t kept = word.find_last_not_of(":,;");
      // For a long path followed by a colon, `kept` is the path's last byte and the tail is ":",
      // which is put back after the closing quote.
      const std::string_view tail = word.substr(kept == std::string_view::npos ? 0 : kept + 1);
      word.remove_suffix(tail.size());
      out += ov_common::shown_text::quoted(word);
      out += tail;
    } else {
      for (const char c : word) {
        // Where char is signed, a byte of 0x80 or more would be negative and count as a control
        // byte; the cast lets UTF-8 letters through.
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F ? '?' : c;
      }
    }
    i = end;
  }
  return out;
}

void say(std::string_view command, std::string_view message) {
  const std::string shown = shown_message(message);
  if (command.empty()) {
    std::fprintf(stderr, "ovtool: %s\n", shown.c_str());
  } else {
    // A string_view need not end in a null byte, so the command is printed by its length.
    std::fprintf(stderr, "ovtool %.*s: %s\n", static_cast<int>(command.size()), command.data(), shown.c_str());
  }
}

// Looks at the path and creates nothing. Failures other than a missing name, such as a parent that
// may not be searched, are refused with the system's own words.
bool check_folder_to_write(std::string_view option, std::string_view path, std::string& error) {
  const std::string name(path);
  const auto refused = [&](std::string_view why) {
    error = std::string(option) + " " + quoted_value(path) + ": " + std::string(why) +
            "; name a folder, or a name where nothing stands yet";
    return false;
  };
  struct stat at {};
  // lstat looks at a link itself. With stat, a link to nothing would give ENOENT and pass for a
  // free name.
  if (::lstat(name.c_str(), &at) != 0) {
    if (errno == ENOENT) return true;  // made when the command writes
    return refused(std::strerror(errno));
  }
  if (S_ISDIR(at.st_mode)) return true;
  if (!S_ISLNK(at.st_mode)) return refused("not a folder");
  // A link to a folder is the folder; a link to nothing leads nowhere.
  struct stat led {};
  if (::stat(name.c_str(), &led) != 0) return refused("a symbolic link that leads nowhere");
  if (!S_ISDIR(led.st_mode)) return refused("a symbolic link to something that is not a folder");
  return true;
}

// A lone "-" is not an option word, but "-5" is one: take_value refuses it, while take_number
// hands it to read_number, which calls it negative.
bool is_option_word(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

std::optional<std::uint32_t> read_number(std::string_view option, std::string_view text, std::uint32_t least,
                                         std::uint32_t most, std::string& error, Digits digits) {
  std::string_view digits_given = text;
  unsigned base = 10;
  // The length must pass 2, so a bare "0x" stays decimal and is refused at its 'x'.
  if (digits == Digits::decimal_or_hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits_given.remove_prefix(2);
    base = 16;
  }
  const auto refused = [&](const char* why) {
    error = std::string(option) + " " + quoted_value(text) + ": " + why + what_it_takes(option, least, most, digits);
    return std::nullopt;
  };
  if (!all_of(digits_given, base == 16 ? is_hex_digit : is_digit)) {
    // Only a minus before decimal digits is called negative; "-0x5" gets the general message.
    if (text.size() > 1 && text[0] == '-' && all_of(text.substr(1), is_digit)) return refused("negative");
    return refused(digits == Digits::decimal ? "not a number in decimal digits"
                                             : "not a number in decimal digits or 0x hex");
  }
  std::uint64_t value = 0;
  for (const char c : digits_given) {
    // Setting bit 0x20 turns a capital into its small letter: 'F' (0x46) becomes 'f' (0x66), then
    // 5 + 10 = 15.
    const unsigned d = is_digit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    value = value * base + d;
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is: it
    // enters a round at no more than 4294967295, and 16 times that plus 15 still fits.
    if (value > std::numeric_limits<std::uint32_t>::max()) return refused("too large");
  }
  if (value > most) return refused("too large");
  if (value < least) return refused("too small");
  return static_cast<std::uint32_t>(value);
}

// `i` must stand on an existing argument. It moves onto the value before the value is read, so it
// has moved even when the number is refused.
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
  // For an option's second value `i` already stands on the first one, so args[i] would name that
  // value; `named` gives the option instead.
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
            " (a name that starts with '-' is written ./" + ov_common::shown_text::named(value) + ")";
    return std::nullopt;
  }
  // `i` moves only once the value is accepted; after a refusal it still stands where it was.
  ++i;
  return value;
}

bool check_positionals(const Args& given, std::initializer_list<std::string_view> names, std::size_t required,
                       std::string& error) {
  // The option words are looked for first, so a mistyped option is reported as unknown and not as
  // a missing or extra argument.
  for (const std::string_view arg : given) {
    if (is_option_word(arg)) {
      error = "unknown option " + quoted_value(arg) + " (a file or folder whose name starts with '-' is written ./" +
              ov_common::shown_text::named(arg) + ")";
      return false;
    }
  }
  std::size_t at = 0;
  for (const std::string_view name : names) {
    // The arguments ran out before the names. With {"DIR", "STAGE"}, one required and one given,
    // `at` is 1 at STAGE and the call passes.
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

// The name is checked as typed, then a to z are raised by hand, so the result does not depend on
// the locale.
std::optional<std::string> stage_file(std::string_view option, std::string_view text, std::string& error) {
  if (ov_common::stage_names::parse(text)) {
    std::string upper(text);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
  }
  error = std::string(option) + " " + quoted_value(text) +
          ": não é o nome de uma fase (um arquivo da pasta WORLD, como MONDE01.ETA ou MONDE09B.ETA)";
  return std::nullopt;
}

bool check_stage_name(std::string_view option, std::string_view text, std::string& error) {
  return stage_file(option, text, error).has_value();
}

// Returns the word whose second use comes first: in --a --b --b --a that is --b. Whole words are
// compared, and single-dash words and a bare "--" are passed over. The view returned points at the
// text behind `args`.
std::optional<std::string_view> repeated_option(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word.size() <= 2 || word.substr(0, 2) != "--") continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (args[j] == word) return word;
    }
  }
  return std::nullopt;
}

// With no error only the usage is printed. A final newline is added when the usage lacks one, and
// the empty test must come before back(), which needs at least one character.
int refuse(std::string_view command, std::string_view error, std::string_view usage) {
  if (!error.empty()) say(command, error);
  std::fprintf(stderr, "%.*s", static_cast<int>(usage.size()), usage.data());
  if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stderr);
  return 2;
}

}  // namespace ovtool
