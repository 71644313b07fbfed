// Reading the installation's legacy files and its stage files from a folder.
#include "data/game_files.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/file_io.hpp"
#include "data/mission_ini.hpp"
#include "data/stage_name.hpp"

namespace ov_core::game_files {

// An empty b adds nothing, not even a trailing separator. Both parts must be relative, because an
// absolute one would replace everything before it.
std::string join(const std::string& folder, std::string_view a, std::string_view b) {
  std::filesystem::path p(folder);
  p /= std::filesystem::path(std::string(a));
  if (!b.empty()) p /= std::filesystem::path(std::string(b));
  return p.string();
}

// The match is exact and in upper case, so "ostvar.ini" would get the general limit. A name added
// here needs its wording in kind_of as well.
u64 limit_of(std::string_view install_file) {
  if (install_file == "OSTVAR.EXE") return kExecutableLimit;
  if (install_file == "OSTVAR.INI" || install_file == "MONSTRE.INI") return kIniLimit;
  if (install_file == "OSTVAR.RUL") return kRuleFileLimit;
  if (install_file == "OSTVAR.SBL") return kSymbolFileLimit;
  if (install_file == "TABLEAU.COL" || install_file == "COULEUR.MAP") return kTileTableLimit;
  if (install_file == "PLATGAME.PIE") return kPictureLimit;
  if (install_file == "TEXTES.TXT") return kTextLimit;
  return kAnyFileLimit;
}

// The article is part of the text because Error::too_large puts it straight after "bytes for".
std::string_view kind_of(std::string_view install_file) {
  if (install_file == "OSTVAR.EXE") return "an executable";
  if (install_file == "OSTVAR.INI") return "an initialisation file";
  if (install_file == "MONSTRE.INI") return "a monster file";
  if (install_file == "OSTVAR.RUL") return "a rule file";
  if (install_file == "OSTVAR.SBL") return "a symbol file";
  if (install_file == "TABLEAU.COL") return "an obstacle table";
  if (install_file == "COULEUR.MAP") return "a colour table";
  if (install_file == "PLATGAME.PIE") return "a palette picture";
  if (install_file == "TEXTES.TXT") return "a text file";
  return "a file";
}

FilesResult<Bytes> read_file(const std::string& path, u64 limit, std::string_view kind) {
  ov_common::file_io::ReadOutcome read = ov_common::file_io::read_regular(path, limit);
  // Every status other than Read returns from inside the switch, so the bytes below are handed
  // over only after a successful read.
  switch (read.status) {
    case ov_common::file_io::ReadOutcome::Status::Read:
      break;
    case ov_common::file_io::ReadOutcome::Status::System:
      // The number is interpreted as an errno value, which is what the generic category describes.
      return Unexpected(Error::file_system(path, std::error_code(read.error, std::generic_category())));
    case ov_common::file_io::ReadOutcome::Status::NotRegular:
      return Unexpected(Error::not_regular(path, read.what));
    case ov_common::file_io::ReadOutcome::Status::TooLarge:
      return Unexpected(Error::too_large(path, read.size, limit, kind));
  }
  // The move is needed because a member of a local is not moved implicitly; without it the whole
  // file would be copied.
  return std::move(read.bytes);
}

// --- Errors ------------------------------------------------------------------------

Error Error::file_system(const std::string& path, std::error_code code) {
  Error e(Kind::FileSystem, path + ": " + code.message());
  e.code_ = code;
  return e;
}

// Keeps the engine error itself beside its text, so the cause is not reduced to a string.
Error Error::engine(const EngineError& error) {
  Error e(Kind::Engine, error.display());
  e.engine_ = error;
  return e;
}

// As engine(), but the caller supplies the message and the original error is still kept.
Error Error::engine_in(const EngineError& error, std::string message) {
  Error e(Kind::Engine, std::move(message));
  e.engine_ = error;
  return e;
}

Error Error::not_regular(const std::string& path, std::string_view what) {
  return Error(Kind::NotRegular, path + ": " + std::string(what) + ", not a regular file; not opened");
}

Error Error::too_large(const std::string& path, u64 size, u64 limit, std::string_view kind) {
  return Error(Kind::TooLarge, path + ": " + std::to_string(size) + " bytes, above the limit of " +
                                   std::to_string(limit) + " bytes for " + std::string(kind) + "; not read");
}

Error Error::damaged(const std::string& path, const std::string& what) {
  return Error(Kind::Damaged, path + ": " + what);
}

Error Error::slice_size(const std::string& path, std::size_t expected, std::size_t actual) {
  return Error(Kind::SliceSize,
               path + ": expected " + std::to_string(expected) + " bytes, found " + std::to_string(actual));
}

Error Error::integer_range(const std::string& path, u64 value) {
  return Error(Kind::IntegerRange, path + ": value " + std::to_string(value) + " out of range");
}

Error Error::text(std::string text) { return Error(Kind::Text, std::move(text)); }

// --- Install folder ------------------------------------------------------------------

FilesResult<Files> Files::read(const std::string& folder) {
  Files out;
  // Results are stored at the index of their name in kInstallFiles, which is what lets check()
  // address them by constant. The first failure ends the loop, and no partial set is returned.
  for (std::size_t i = 0; i < kInstallFiles.size(); ++i) {
    OV_ASSIGN(out.files[i], read_file(join(folder, kInstallFolder, kInstallFiles[i]), limit_of(kInstallFiles[i]),
                                      kind_of(kInstallFiles[i])));
  }
  return out;
}

FilesResult<Files> Files::read_checked(const std::string& folder) {
  // Contents are checked only after every file has been read, so a missing file is reported before
  // a damaged one.
  OV_ASSIGN(Files files, read(folder));
  if (auto error = files.check(folder)) return Unexpected(std::move(*error));
  return files;
}

namespace {

constexpr std::size_t kTileCount = 702;
constexpr i32 kMonsterKinds = 8;

// A fixed set instead of isspace, so the locale has no influence and bytes above 127, which may be
// negative as char, need no cast.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The result points into the caller's text and must not outlive it; a string of blanks becomes
// empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z; accented letters must match byte for byte.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// MONSTRE.INI as a monster file: text, a [GENERAL] section, GROUPE lists of
// monster kinds 0 to 7.
std::optional<std::string> monster_file_fault(ByteView bytes) {
  // Each fault is returned as the bare reason, since check() puts the path in front. Offsets count
  // from 0, line numbers from 1.
  if (bytes.empty()) return "empty; a monster file holds at least its [GENERAL] section";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return "a NUL byte at offset " + std::to_string(i) + ": not a text file";
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool general = false;
  bool in_general = false;
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a final newline find returns npos, which min turns into the end of the text; at then
    // passes the size and the loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    ++line_number;
    // 0x1A is the end-of-file character of old DOS text files; a line starting with it is passed
    // over like a comment.
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == 0x1A) continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      // A header without its closing bracket is ignored, and the section before it stays in force.
      if (close == std::string_view::npos) continue;
      // "[ general ]" matches too. in_general follows the current section, while general stays
      // true once the section has been seen.
      in_general = same_letters(trim(line.substr(1, close - 1)), "GENERAL");
      general = general || in_general;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_general || equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    // At least one character must follow GROUPE, so "groupe1" is checked and a bare "GROUPE" is
    // passed over.
    if (key.size() < 7 || !same_letters(key.substr(0, 6), "GROUPE")) continue;
    std::string_view list = trim(line.substr(equals + 1));
    for (;;) {
      const std::size_t comma = list.find(',');
      // With no comma left, substr takes the rest as the last item. "3, 9" accepts 3 and reports
      // 9, and in "1,,2" the empty item is skipped.
      const std::string_view item = trim(list.substr(0, comma));
      if (!item.empty()) {
        bool digits = true;
        // Digits are tested apart from the number, so "+3" and "-1" are refused whatever
        // parse_integer makes of them.
        for (const char c : item) digits = digits && c >= '0' && c <= '9';
        const i32 kind = mission_ini::MissionIni::parse_integer(item);
        if (!digits || kind < 0 || kind >= kMonsterKinds) {
          return "line " + std::to_string(line_number) + ": " + std::string(key) + " names the monster kind \"" +
                 std::string(item) + "\"; monster kinds are 0 to 7";
        }
      }
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  // Reached only when no group was at fault, so a bad monster kind is reported first.
  if (!general) return "no [GENERAL] section; it holds the monster settings and groups";
  return std::nullopt;
}

}  // namespace

std::optional<Error> Files::check(const std::string& folder) const {
  const Bytes& colours = files[kCouleurMap];
  // Tile numbers run from 0 to 701. A longer table is accepted, and the values in it are not
  // examined.
  if (colours.size() < kTileCount) {
    return Error::damaged(join(folder, kInstallFolder, kInstallFiles[kCouleurMap]),
                          std::to_string(colours.size()) + " bytes; a colour table holds one byte for each of the " +
                              std::to_string(kTileCount) + " tile numbers");
  }
  if (auto fault = monster_file_fault(files[kMonstreIni])) {
    return Error::damaged(join(folder, kInstallFolder, kInstallFiles[kMonstreIni]), std::move(*fault));
  }
  return std::nullopt;
}

FilesResult<std::string> stage_file_name(std::string_view name) {
  // The name is parsed as the caller gave it, and a refused name returns before any text is built.
  const auto stage = stage_name::Stage::parse(ByteView(reinterpret_cast<const u8*>(name.data()), name.size()));
  if (!stage) return Unexpected(Error::engine(stage.error()));
  std::string upper(name);
  for (char& c : upper) {
    // Only ASCII letters change, so the result has the same length as the name.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

FilesResult<Bytes> Files::stage_file(const std::string& folder, std::string_view name) {
  // Only a stage file name of the campaign; nothing else reaches the disk.
  OV_ASSIGN(const std::string upper, stage_file_name(name));
  // The path uses the upper-case name, not the caller's spelling, so on a case-sensitive file
  // system the stage files must be stored in upper case.
  return read_file(join(folder, kStageFolder, upper), kStageLimit, "a stage file");
}

}  // namespace ov_core::game_files
