// The game's files read from a copy of its installation: the legacy files of
// its INSTALHD folder and the stage files of its WORLD folder. Every file name
// is fixed or checked, so no read leaves the given folder.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "util/bytes.hpp"
#include "util/error.hpp"
#include "util/expected.hpp"

namespace ov_core::game_files {

// Why a folder read failed.
class Error {
 public:
  enum class Kind : u8 { FileSystem, Engine, SliceSize, IntegerRange, Text, NotRegular, TooLarge, Damaged };

  static Error file_system(const std::string& path, std::error_code code);
  static Error engine(const EngineError& error);
  // An engine error told in words: the file at fault, what is wrong and where.
  static Error engine_in(const EngineError& error, std::string message);
  // Something other than a regular file (a named pipe, a folder, a device)
  // where a file is expected; it is not opened for reading.
  static Error not_regular(const std::string& path, std::string_view what);
  // A file above the largest size its kind may have; nothing of it is read.
  static Error too_large(const std::string& path, u64 size, u64 limit, std::string_view kind);
  // A file whose contents its format does not allow, in words with the
  // offset or line.
  static Error damaged(const std::string& path, const std::string& what);
  // A file of the wrong length for a fixed-size value.
  static Error slice_size(const std::string& path, std::size_t expected, std::size_t actual);
  // A value outside its type's range.
  static Error integer_range(const std::string& path, u64 value);
  static Error text(std::string text);

  Kind kind() const noexcept { return kind_; }
  std::error_code code() const noexcept { return code_; }
  const std::optional<EngineError>& engine_error() const noexcept { return engine_; }
  const std::string& message() const noexcept { return message_; }

 private:
  Error(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::error_code code_;
  std::optional<EngineError> engine_;
  std::string message_;
};

template <class T>
using FilesResult = Expected<T, Error>;

// The legacy files of the INSTALHD folder, in this order.
inline constexpr std::array<std::string_view, 9> kInstallFiles = {"OSTVAR.EXE",   "OSTVAR.INI",  "OSTVAR.RUL",
                                                                  "OSTVAR.SBL",   "TABLEAU.COL", "COULEUR.MAP",
                                                                  "PLATGAME.PIE", "MONSTRE.INI", "TEXTES.TXT"};
inline constexpr std::string_view kInstallFolder = "INSTALHD";
inline constexpr std::string_view kStageFolder = "WORLD";

// Indices into Files::files.
inline constexpr std::size_t kOstvarExe = 0;
inline constexpr std::size_t kCouleurMap = 5;
inline constexpr std::size_t kMonstreIni = 7;
inline constexpr std::size_t kTextesTxt = 8;

struct Files {
  std::array<Bytes, 9> files;  // in the order of kInstallFiles

  // Reads the nine files in order, each within its size limit; the first that
  // cannot be read ends it.
  static FilesResult<Files> read(const std::string& folder);

  // read, then the checks of the files that start-up itself accepts whatever
  // they hold (check).
  static FilesResult<Files> read_checked(const std::string& folder);

  // COULEUR.MAP and MONSTRE.INI as their formats allow: a colour per tile
  // number (702 bytes, tiles 0 to 701), and an initialisation text with a
  // [GENERAL] section whose GROUPE lists name monster kinds 0 to 7. The folder
  // names the files in the error.
  std::optional<Error> check(const std::string& folder) const;

  // The stage file WORLD/<name upper-cased> under the folder. The name must
  // be a stage file name of the campaign (MONDE01.ETA to MONDE25.ETA, with a
  // variant letter for missions 9, 10, 12 and 17), checked before the disk is
  // touched, so it cannot reach outside the WORLD folder.
  static FilesResult<Bytes> stage_file(const std::string& folder, std::string_view name);
};

// --- Size limits -------------------------------------------------------------------
// The largest file of each kind, from what its format can hold; a larger file
// is refused before a byte of it is read.
inline constexpr u64 kKiB = 1024;
inline constexpr u64 kMiB = 1024 * kKiB;
// The executable: its sections map into the 2 MiB image window, and headers,
// file alignment and trailing debug data take at most as much again.
inline constexpr u64 kExecutableLimit = 4 * kMiB;
// Initialisation files (OSTVAR.INI, MONSTRE.INI): the profile reads of the
// systems the game ran on took at most 64 KiB; sixteen times that.
inline constexpr u64 kIniLimit = 1 * kMiB;
// The rule file: the 16-byte head, at most 1200 rules of 20 bytes and 64 entry
// words, and a names block of at most one name (255 bytes and NUL) per rule.
inline constexpr u64 kRuleFileLimit = 16 + 20 * 1200 + 2 * 64 + 1200 * 256;
// The symbol file: one 8-byte entry and a name for every routine start of the
// 2 MiB image window at the 16-byte alignment of its compiler, 32 bytes each.
inline constexpr u64 kSymbolFileLimit = 4 * kMiB;
// Tables indexed by a u16 tile number (TABLEAU.COL, COULEUR.MAP).
inline constexpr u64 kTileTableLimit = 64 * kKiB;
// The palette picture: a screen of 800 x 600 8-bit pixels with its header and
// palette, even stored at twice its size.
inline constexpr u64 kPictureLimit = 2 * kMiB;
// The text file: the message count is a u16, a message line at most 256 bytes
// with its line end (16 MiB), and as much again for the sections before it.
inline constexpr u64 kTextLimit = 32 * kMiB;
// The stage file: every block at the largest its heads allow, one after the
// other (the reader ignores bytes after the last block).
inline constexpr u64 kStageLimit = 0x50034              // layers, resources, map size, views, structure head
                                   + u64{0xFFFF} * 206  // structures (a u16 count of slot index and 204 bytes)
                                   + 4 + 800 * 786      // units
                                   + 2 + 20 * 4         // mines
                                   + 4 + 100 * 8        // attacks
                                   + 2 + 750 * 6        // ghosts
                                   + 4 + 201 * 2000     // influence frames: 10i + size within 4000 bytes
                                   + 4 + 10 * 10        // end-of-mission conditions
                                   + 16 + 400 * 3       // unused bytes, the 400-entry table
                                   + 4 + 51 * 600;      // monster entry points: 12i + size within 1200 bytes
// Files of no legacy kind (presentations, projectile descriptions).
inline constexpr u64 kAnyFileLimit = 256 * kMiB;

// The limit of an INSTALHD file by its name, and what its kind is called.
u64 limit_of(std::string_view install_file);
std::string_view kind_of(std::string_view install_file);

// A whole regular file of at most `limit` bytes: the system's error when it
// cannot be opened or read; a named pipe, folder or device is refused without
// waiting on it, a larger file before anything is read.
FilesResult<Bytes> read_file(const std::string& path, u64 limit = kAnyFileLimit, std::string_view kind = "file");

// The path of `a` (and `b` inside it) under the folder.
std::string join(const std::string& folder, std::string_view a, std::string_view b = {});

// A stage file name of the campaign in upper case, as the CD spells it; the
// refusal of a stage name for any other name.
FilesResult<std::string> stage_file_name(std::string_view name);

}  // namespace ov_core::game_files
