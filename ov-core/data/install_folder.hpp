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

namespace ov_core::mission_files {

// Why a folder read failed.
class Error {
 public:
  enum class Kind : u8 { FileSystem, Engine, SliceSize, IntegerRange, Text };

  static Error file_system(const std::string& path, std::error_code code);
  static Error engine(const EngineError& error);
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
inline constexpr std::size_t kMonstreIni = 7;
inline constexpr std::size_t kTextesTxt = 8;

struct Files {
  std::array<Bytes, 9> files;  // in the order of kInstallFiles

  // Reads the nine files in order; the first that cannot be read ends it.
  static FilesResult<Files> read(const std::string& folder);

  // The stage file WORLD/<name upper-cased> under the folder. The name must
  // be a stage file name of the campaign (MONDE01.ETA to MONDE25.ETA, with a
  // variant letter for missions 9, 10, 12 and 17), checked before the disk is
  // touched, so it cannot reach outside the WORLD folder.
  static FilesResult<Bytes> stage_file(const std::string& folder, std::string_view name);
};

// A whole file; the system's error when it cannot be opened or read.
FilesResult<Bytes> read_file(const std::string& path);

// The path of `a` (and `b` inside it) under the folder.
std::string join(const std::string& folder, std::string_view a, std::string_view b = {});

// A stage file name of the campaign in upper case, as the CD spells it; the
// refusal of a stage name for any other name.
FilesResult<std::string> stage_file_name(std::string_view name);

}  // namespace ov_core::mission_files
