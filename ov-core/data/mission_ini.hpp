// The game's initialisation files (OSTVAR.INI at start-up, MONSTRE.INI before
// every mission load), read the way the game's profile reads behaved:
// sections and keys ignore letter case, the first '=' splits key and value,
// a later duplicate wins, and integers are read leniently. Parsing never
// fails; lines that cannot be used are skipped.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/bytes.hpp"

namespace ov_core::mission_ini {

// Sections, keys and values are byte strings held in std::string (any byte
// value, no character set). Sections and keys are stored in ASCII lower case.
class MissionIni {
 public:
  using Key = std::pair<std::string, std::string>;  // (section, key)

  // Reads the file's bytes as given. Never fails.
  static MissionIni parse(ByteView bytes);
  static MissionIni parse(std::string_view text);

  // The stored value of (section, key), any letter case; the view lives as
  // long as this MissionIni.
  std::optional<std::string_view> value(std::string_view section, std::string_view key) const;

  // The value, or `fallback` when absent; one pair of matching quotes (' or ")
  // around it removed; cut to at most capacity - 1 bytes (the size of a
  // legacy buffer that also holds the NUL; the result carries no NUL).
  std::string string(std::string_view section, std::string_view key, std::string_view fallback,
                     std::size_t capacity) const;

  // The value read as an integer (parse_integer), or `fallback` when absent.
  i32 integer(std::string_view section, std::string_view key, i32 fallback) const;

  // The game's lenient integer reading: blanks trimmed, optional sign,
  // optional 0x prefix, leading digits only, wrapping 32-bit arithmetic.
  static i32 parse_integer(std::string_view text);

  std::size_t size() const noexcept { return entries_.size(); }
  const std::map<Key, std::string>& entries() const noexcept { return entries_; }

 private:
  std::map<Key, std::string> entries_;
};

// The set of bytes the INI reader treats as white space: tab, LF, FF, CR and
// blank (not VT).
bool is_ini_space(unsigned char c) noexcept;

// Byte-wise ASCII lower case.
std::string ascii_lower(std::string_view text);

}  // namespace ov_core::mission_ini
