/*
 * Opens the credits movie's header through the host's file source, then turns elapsed time into a
 * frame number. The movie handle and the frame counter live in the game image, so open has to run
 * before frame can report a movie. A zero handle stands for credits without a movie: frame then
 * yields the default result, and only ends can tell that the screen is over.
 */
#include "frontend/credits.hpp"

#include <optional>

#include "frontend/bounded_strings.hpp"
#include "frontend/menus.hpp"
#include "input/load_tail_input.hpp"
#include "services/event_movies.hpp"
#include "state/flc_header_record.hpp"
#include "state/game_modes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::credits {

namespace {

namespace mm = memory_map;

const u8 kReadBinary[] = {'r', 'b'};

}  // namespace

Status open(MemoriaJogo& image, host_files::Files& files) {
  OV_ASSIGN(Bytes path, bounded_strings::read(image, mm::kPathPrefix, bounded_strings::kPathBound));
  OV_ASSIGN(const Bytes folder, bounded_strings::read(image, mm::kCreditsMovieFolder, bounded_strings::kPathBound));
  OV_ASSIGN(const Bytes name, bounded_strings::read(image, mm::kCreditsMovieName, bounded_strings::kPathBound));
  path.insert(path.end(), folder.begin(), folder.end());
  path.insert(path.end(), name.begin(), name.end());
  std::optional<Bytes> header;
  OV_ASSIGN(const bool found, files.open(path, kReadBinary));
  if (found) {
    OV_ASSIGN(Bytes read, files.read(flc_header::kSize));
    files.close();
    // A truncated header is refused before anything is written to the image; the file is already
    // closed by then.
    if (read.size() < flc_header::kSize) return unported("OpenFli short FLC header read", kShortHeaderSite);
    read.resize(flc_header::kSize);
    header = std::move(read);
  }
  // The view borrows the bytes held by header, which therefore has to outlive the open_header
  // call.
  std::optional<ByteView> view;
  if (header) view = ByteView(*header);
  OV_ASSIGN(const u32 handle, event_movies::open_header(image, view));
  OV_TRY(image.set_u32(mm::kCreditsHandle, handle));
  // Without a movie the old frame counter stays, which does no harm because frame returns before
  // reading it.
  if (handle == 0) return {};
  OV_TRY(event_movies::cd_audio_guard(image));
  return image.set_u16(mm::kCreditsFrame, 0);
}

Result<Frame> frame(MemoriaJogo& image, u32 elapsed) {
  OV_ASSIGN(const u8 mode, image.u8(mm::kGameMode));
  if (mode != game_mode::kCredits) return unported("AffCredits outside mode10", kOutsideModeSite);
  OV_ASSIGN(const u32 handle, image.u32(mm::kCreditsHandle));
  if (handle == 0) return Frame{};
  if (handle != mm::kFlcHeaderRegion) return unported("AffCredits handle outside the FLC allocation", kHandleSite);
  OV_ASSIGN(const u32 speed, image.get(mm::kFlcHeaderRegion, flc_header::kSpeed));
  if (speed == 0) return unported("GetNextNbFrameEllapsedFli zero FLC speed", kZeroSpeedSite);
  OV_ASSIGN(const u16 counter, image.u16(mm::kCreditsFrame));
  // The division drops the remainder: from frame 10, an elapsed 250 at speed 100 gives frame 12,
  // and the 50 left over is not stored here.
  const auto at = static_cast<u16>(counter + elapsed / speed);
  OV_TRY(image.set_u16(mm::kCreditsFrame, at));
  OV_ASSIGN(const u16 count, image.get(mm::kFlcHeaderRegion, flc_header::kFrames));
  // Frames count from 0, so of 300 frames number 299 is the last one running. The counter is
  // stored before this test, and a finished result carries no size.
  if (count <= at) return Frame{Frame::Kind::Finished, at, count, 0, 0};
  OV_TRY(load_tail_input::menu_flip_effects_v1(image));
  OV_ASSIGN(const u16 width, image.get(mm::kFlcHeaderRegion, flc_header::kWidth));
  OV_ASSIGN(const u16 height, image.get(mm::kFlcHeaderRegion, flc_header::kHeight));
  return Frame{Frame::Kind::Running, at, count, width, height};
}

Result<bool> ends(const MemoriaJogo& image, bool escape) {
  if (escape) return true;
  OV_ASSIGN(const u8 down, image.u8(mm::kLeftDown));
  OV_ASSIGN(const u8 up, image.u8(mm::kLeftReleased));
  return down != 0 && up != 0;
}

}  // namespace ov_core::credits
