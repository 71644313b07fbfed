// Mission starts and host records read from folders: a stage of an installed
// game's WORLD folder started on the legacy files of its INSTALHD folder
// (both read by data/game_files.hpp), a frame input file, and a recorded
// presentation (what a renderer needs to draw one frame, with two frame
// inputs) from a folder of .bin files.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "data/game_files.hpp"
#include "frame/main_loop.hpp"
#include "mission/mission_boot.hpp"
#include "render/render.hpp"
#include "render/render_assets.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"

namespace ov_core::from_folder {

// Views of the seven files ProgInit takes.
mission_boot::LegacyFiles legacy_files(const game_files::Files& files);

// A mission start from the folder: the stage file of `name` loaded on the
// start-up image of these files, with MONSTRE.INI and TEXTES.TXT. A name that
// is no stage of the campaign is refused before the disk is touched.
game_files::FilesResult<memory::MemoriaJogo> stage(const game_files::Files& files, const std::string& folder,
                                                   std::string_view name, const mission_boot::BootSettings& settings);

// The same from the folder alone: the name is checked first, then the
// INSTALHD files and the stage file are read.
game_files::FilesResult<memory::MemoriaJogo> stage(const std::string& folder, std::string_view name,
                                                   const mission_boot::BootSettings& settings);

// An engine error of a start from the folder's files told in words: each file
// is checked alone against its layout in the order the start reads them, and
// the first fault names the file, what is wrong and where (offset or line).
// The engine error itself is kept (Error::engine_error); a fault no check
// finds is reported with the engine's own text.
game_files::Error explain(const game_files::Files& files, const std::string& folder, const EngineError& error,
                          std::string_view stage_name = {}, ByteView stage = {});

// A frame input file: exactly 72 bytes, 18 little-endian words.
game_files::FilesResult<frame::FrameInput> frame_input(const std::string& path);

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
  static game_files::FilesResult<Presentation> read(const std::string& folder);
  // A renderer of the presentation: its nine asset files loaded against the
  // manifest's digests ("assets: " and the renderer error when they are
  // refused), then its surface and a copy of its terrain cache ("renderer: "
  // and the renderer error).
  static game_files::FilesResult<render::Renderer> renderer(const Presentation& p,
                                                            const render_assets::AssetDigests& digests);
};

}  // namespace ov_core::from_folder
