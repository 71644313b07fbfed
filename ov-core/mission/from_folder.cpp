// Mission starts, frame inputs and recorded presentations read from folders.
#include "mission/from_folder.hpp"
#include "render/render_error_text.hpp"

#include <utility>

#include "mission/mission_entry.hpp"

namespace ov_core::from_folder {

using game_files::Error;
using game_files::Files;
using game_files::FilesResult;
using game_files::join;
using game_files::kMonstreIni;
using game_files::kStageFolder;
using game_files::kStageLimit;
using game_files::kTextesTxt;
using game_files::read_file;
using game_files::stage_file_name;

namespace {

// Loads mission starts, frame inputs and recorded presentations from disk, turning faults into
// errors a reader can follow. A stage name is normalised and parsed, its file read, and the
// mission started on the legacy files; an engine error then goes through `explain`. A presentation
// is read whole by `Presentation::read` before `renderer` builds from it, and the first failure
// ends either path with no partial result.
constexpr std::size_t kCursorFileSize = 4;
constexpr u64 kCursorLimit = 65536;

}  // namespace

// The order of the seven entries is the order of the fields they fill. They are views, so `files`
// must outlive the result.
mission_boot::LegacyFiles legacy_files(const Files& files) {
  const auto& f = files.files;
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

FilesResult<memory::MemoriaJogo> stage(const Files& files, const std::string& folder, std::string_view name,
                                       const mission_boot::BootSettings& settings) {
  // The stage and its file.
  OV_ASSIGN(const std::string upper, stage_file_name(name));
  // The parser gets a view of the characters in `upper`, which therefore has to stay alive through
  // the call.
  const auto parsed = stage_name::Stage::parse(ByteView(reinterpret_cast<const u8*>(upper.data()), upper.size()));
  if (!parsed) return Unexpected(Error::engine(parsed.error()));
  OV_ASSIGN(const Bytes stage_bytes, read_file(join(folder, kStageFolder, upper), kStageLimit, "a stage file"));
  // The mission start, without EVENTS input.
  auto image = mission_entry::load_stage_inner(legacy_files(files), settings, *parsed, stage_bytes,
                                               files.files[kMonstreIni], files.files[kTextesTxt], nullptr);
  // The stage bytes go along so that the explanation can check the very data the engine refused.
  if (!image) return Unexpected(explain(files, folder, image.error(), upper, stage_bytes));
  return std::move(*image);
}

FilesResult<memory::MemoriaJogo> stage(const std::string& folder, std::string_view name,
                                       const mission_boot::BootSettings& settings) {
  // The result is dropped on purpose: this call refuses a bad name before the installed files are
  // read, and the overload below derives the file name again.
  OV_TRY(stage_file_name(name));
  OV_ASSIGN(const Files files, Files::read_checked(folder));
  return stage(files, folder, name, settings);
}

FilesResult<frame::FrameInput> frame_input(const std::string& path) {
  OV_ASSIGN(const Bytes bytes, read_file(path));
  // The size is tested first, so a short or overlong file never reaches the decoder.
  if (bytes.size() != frame::FrameInput::kBytes) return Unexpected(Error::text("expected 72-byte host FrameInput"));
  return frame::FrameInput::from_bytes(bytes);
}

// --- Presentation folder -----------------------------------------------------------------

FilesResult<Presentation> Presentation::read(const std::string& folder) {
  Presentation p;
  // The nine asset files.
  auto assets = std::make_shared<std::array<Bytes, 9>>();
  // The array is filled while still writable and becomes shared and const once it is moved into
  // `p`.
  for (std::size_t i = 0; i < assets->size(); ++i) {
    OV_ASSIGN((*assets)[i], read_file(join(folder, "asset" + std::to_string(i) + ".bin")));
  }
  // The two frame inputs.
  OV_ASSIGN(p.input1, frame_input(join(folder, "input1.bin")));
  OV_ASSIGN(p.input2, frame_input(join(folder, "input2.bin")));
  p.assets = std::move(assets);
  // Surface, keys, cache and cursor, in this order.
  OV_ASSIGN(p.surface, read_file(join(folder, "surface.bin")));
  OV_ASSIGN(p.keys, read_file(join(folder, "keys.bin")));
  OV_ASSIGN(p.cache, read_file(join(folder, "cache.bin")));
  const std::string cursor_path = join(folder, "cursor.bin");
  OV_ASSIGN(const Bytes cursor, read_file(cursor_path));
  // The cursor: a little-endian u32 below 65,536.
  if (cursor.size() != kCursorFileSize)
    return Unexpected(Error::slice_size(cursor_path, kCursorFileSize, cursor.size()));
  const u32 value = le::u32_at(cursor.data());
  // Tested before the cast to 16 bits: 65535 passes, while 65536 is refused instead of turning
  // into cursor 0.
  if (value >= kCursorLimit) return Unexpected(Error::integer_range(cursor_path, value));
  p.cursor = static_cast<u16>(value);
  return p;
}

FilesResult<render::Renderer> Presentation::renderer(const Presentation& p,
                                                     const render_assets::AssetDigests& digests) {
  std::array<ByteView, 9> spans;
  // These views point into the presentation's shared array, so `p` must have its assets set, as
  // `read` leaves it; a default-made one holds a null pointer.
  for (std::size_t i = 0; i < spans.size(); ++i) spans[i] = (*p.assets)[i];
  auto assets = render_assets::Assets::load(spans, digests);
  if (!assets) return Unexpected(Error::text("assets: " + render::message(assets.error())));
  // The keys and blocks are copied out of the const presentation, so one renderer's cache can
  // change without touching `p` or another renderer made from it.
  render_assets::TerrainCache cache{p.keys, p.cache, p.cursor};
  auto made = render::Renderer::create(std::move(*assets), p.surface, std::move(cache));
  if (!made) return Unexpected(Error::text("renderer: " + render::message(made.error())));
  return std::move(*made);
}

}  // namespace ov_core::from_folder
