// Game data read from folders, for tools and checks that work from a copy of
// the game's installation: the legacy files of its INSTALHD folder, stage
// files from its WORLD folder, and a recorded presentation (what a renderer
// needs to draw one frame, with two frame inputs) from a folder of .bin files.
// Every file name is fixed or checked, so no read leaves the given folder.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "mission/mission_boot.hpp"
#include "frame/frame.hpp"
#include "util/error.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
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

struct Files {
  std::array<Bytes, 9> files;  // in the order of kInstallFiles

  // Reads the nine files in order; the first that cannot be read ends it.
  static FilesResult<Files> read(const std::string& folder);

  // The stage file WORLD/<name upper-cased> under the folder. The name must
  // be a stage file name of the campaign (MONDE01.ETA to MONDE25.ETA, with a
  // variant letter for missions 9, 10, 12 and 17), checked before the disk is
  // touched, so it cannot reach outside the WORLD folder.
  static FilesResult<Bytes> stage_file(const std::string& folder, std::string_view name);

  // A mission start from the folder: the stage file of `name` loaded on the
  // start-up image of these files, with MONSTRE.INI and TEXTES.TXT.
  FilesResult<memory::MemoriaJogo> stage(const std::string& folder, std::string_view name,
                                         const mission_boot::BootSettings& settings) const;
};

// A frame input file: exactly 72 bytes, 18 little-endian words.
FilesResult<frame::FrameInput> frame_input(const std::string& path);

// A recorded presentation: the renderer's nine asset files, its surface,
// terrain-cache keys and blocks and cursor, and two frame inputs.
struct Presentation {
  Bytes surface;
  Bytes keys;
  Bytes cache;
  u16 cursor = 0;
  std::shared_ptr<const std::array<Bytes, 9>> assets;  // shared by every renderer built from it
  frame::FrameInput input1;
  frame::FrameInput input2;

  // Reads "asset0.bin" .. "asset8.bin", "input1.bin", "input2.bin",
  // "surface.bin", "keys.bin", "cache.bin" and "cursor.bin".
  static FilesResult<Presentation> read(const std::string& folder);
};

}  // namespace ov_core::mission_files
