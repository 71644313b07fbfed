// The arguments of one ovtool command, and how every command reads them:
// one reader of numbers, one check of the words that name files, folders
// and stages, and one way of refusing a call. The rules, the same for every
// command:
// - A number (a count of frames, a level, a mode, a seed, a sprite ID) is
//   written in decimal digits alone: no sign, no space, no exponent, no 0x.
// - A word of the game's memory (an address, a length in it, a routine's
//   argument word, --fill-byte, --thread-word, --ai-seed) may also be
//   written in hexadecimal after 0x.
// - An argument that starts with '-' and is more than "-" is an option word:
//   never taken as a value, a file or a folder (a folder named "--x" is
//   written ./--x). "--" is an option word like any other.
// - An option is given once: a second --frames is refused, not taken.
// - --help and --version, wherever they stand, print and exit 0.
// - A refused call exits 2, saying on standard error which option or
//   argument is wrong and what it takes; a value is shown masked and cut
//   (quoted_value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovtool {

using Args = std::vector<std::string_view>;  // the arguments after the command name

// The digits a number may be written in.
enum class Digits : std::uint8_t {
  decimal,         // counts, levels, modes, seeds, IDs
  decimal_or_hex,  // words of the game's memory: decimal, or hexadecimal after 0x
};

// `text` as a refusal quotes it, as the window programs quote a value: in
// double quotes, each control byte as '?', a text longer than 80 bytes cut
// after 60 with its length ("xxx…" (5000 caracteres)).
std::string quoted_value(std::string_view text);

// A message as the terminal is shown it: each control byte as '?', and each
// word (between spaces) longer than 80 bytes, such as a long path, quoted
// and cut as quoted_value cuts it. What a file or folder name carried never
// reaches the terminal as an escape sequence or thousands of characters.
std::string shown_message(std::string_view message);

// "ovtool COMMAND: MESSAGE" on standard error, the message shown as
// shown_message shows it ("ovtool: MESSAGE" without a command).
void say(std::string_view command, std::string_view message);

// Whether `path`, given to `option` ("DIR", "--import"), may be the folder a
// command writes into: a folder, a symbolic link to one, or a name where
// nothing stands yet. False with `error` naming the option and saying what
// stands there instead (a file, a link that leads nowhere, ...).
bool check_folder_to_write(std::string_view option, std::string_view path, std::string& error);

// Whether `arg` is an option word ("-x", "--frames", "--"): never a value.
bool is_option_word(std::string_view arg);

// The value `text` given to `option` ("--frames", or "ADDRESS" for a
// positional number) read as a whole number from `least` to `most`; nothing,
// with `error` naming the option and the value and saying what it takes, when
// it is not one.
std::optional<std::uint32_t> read_number(std::string_view option, std::string_view text, std::uint32_t least,
                                         std::uint32_t most, std::string& error, Digits digits = Digits::decimal);

// The number after the option `args[i]`, read as read_number reads it, with
// `i` moved onto it; nothing with `error` when the option is the last
// argument.
std::optional<std::uint32_t> take_number(const Args& args, std::size_t& i, std::uint32_t least, std::uint32_t most,
                                         std::string& error, Digits digits = Digits::decimal);

// The value after the option `args[i]` (a file, a folder, a name: `what`
// says which, as "a folder"), with `i` moved onto it; nothing with `error`
// when there is none, it is empty or it is an option word. The error names
// `option` when one is given (the option of a second value), else args[i].
std::optional<std::string_view> take_value(const Args& args, std::size_t& i, std::string_view what, std::string& error,
                                           std::string_view option = {});

// The positional arguments left once a command took its options, checked
// against their names in order ({"DIR", "STAGE"}): the first `required` must
// be there, none may be an option word (an option the command does not
// know) or empty, and no more than `names` may be given. False with `error`
// saying which is wrong.
bool check_positionals(const Args& given, std::initializer_list<std::string_view> names, std::size_t required,
                       std::string& error);
inline bool check_positionals(const Args& given, std::initializer_list<std::string_view> names, std::string& error) {
  return check_positionals(given, names, names.size(), error);
}

// Whether `text`, given to `option` ("--stage", "STAGE", "--native"), names
// a stage file of an installation's WORLD folder (MONDE01.ETA, MONDE09B.ETA,
// in any case), never a path; false with `error` naming the option and the
// value when it does not.
bool check_stage_name(std::string_view option, std::string_view text, std::string& error);

// The stage file `text` names as the WORLD folder holds it, in capitals
// (MONDE09B.ETA for monde09b.eta); nothing with `error` as check_stage_name
// says it when `text` names none.
std::optional<std::string> stage_file(std::string_view option, std::string_view text, std::string& error);

// The first option word of `args` given a second time ("--frames"); none
// when each is given once. An option word is a word that starts with "--"
// and has more to it: a value is never one.
std::optional<std::string_view> repeated_option(const Args& args);

// Refuses a call of `command`: "ovtool COMMAND: ERROR" (when there is an
// error, shown as shown_message shows it) and the usage on standard error;
// returns 2, the status of a refused call.
int refuse(std::string_view command, std::string_view error, std::string_view usage);

}  // namespace ovtool
