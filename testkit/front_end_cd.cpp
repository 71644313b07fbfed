/*
 * Makes the files the front end reads and plants the names it finds them by.
 * plant_front_end_strings puts the names into the executable image, and write_front_end_files puts
 * files under the CD folder; both draw on the constants of the header and on save_file_name, so a
 * changed name must keep the two sides in step. The other functions build the content of one file
 * each and touch no disk.
 */
#include "testkit/front_end_cd.hpp"

#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "state/memory_map.hpp"
#include "testkit/demo_movies.hpp"
#include "testkit/flc_file.hpp"
#include "testkit/legacy_files.hpp"
#include "testkit/synthetic_cd.hpp"

namespace ov_test {

namespace {

namespace mm = ov_core::memory_map;

// Where the slots' file names live in the synthetic executable (unused code
// bytes, beside the variant strings).
constexpr ov_core::u32 kSlotNames = 0x48F900;
// Room for a ten-letter name such as JOGO01.SAV and its closing NUL.
constexpr ov_core::u32 kSlotNameStride = 16;

// The briefing window's row spacing: eighteen rows of the pixel font between
// y 212 and 486.
constexpr ov_core::u16 kBriefingRowSpacing = 15;

// The numbers have gaps: 10 and 12 are absent, so no briefing is written for them.
constexpr u8 kFrontEndStages[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 15, 16};

// Makes the parent folders as needed. `error` is set only on failure, and the error_code form
// reports a folder that cannot be made without throwing.
bool write(const std::filesystem::path& path, const Bytes& bytes, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  if (const int e = ov_common::file_io::write(path.string(), bytes); e != 0) {
    error = "cannot write " + path.string() + ": " + std::generic_category().message(e);
    return false;
  }
  return true;
}

}  // namespace

// Slots count from 1 and are padded to two digits: 3 gives JOGO03.SAV.
std::string save_file_name(unsigned slot) {
  char name[16];
  std::snprintf(name, sizeof name, "JOGO%02u.SAV", slot);
  return name;
}

void plant_front_end_strings(PeImage& pe) {
  pe.string(mm::kIntroductionMovieName, kIntroductionMovie);
  pe.string(mm::kCampaignEndMovieName, kCampaignEndMovie);
  pe.string(mm::kDefeatMovieName, kDefeatMovie);
  pe.string(mm::kCreditsMovieFolder, kCreditsFolder);
  pe.string(mm::kCreditsMovieName, kCreditsName);
  pe.string(mm::kSaveOpenMode, "rb");
  pe.string(mm::kBriefingProbeMode, "rb");
  pe.string(mm::kBriefingReadMode, "rb");
  pe.u16(mm::kBriefingLineHeight, kBriefingRowSpacing);
  // Each name is planted together with its entry in a table of 4-byte pointers. For k = 2 the text
  // JOGO03.SAV goes to 0x48F920 and that address to the table's byte 8.
  for (unsigned k = 0; k < 10; ++k) {
    const ov_core::u32 at = kSlotNames + kSlotNameStride * k;
    pe.string(at, save_file_name(k + 1));
    pe.u32(mm::kSaveFileNames + 4 * k, at);
  }
}

Bytes briefing_text(u8 mission) {
  char title[64];
  std::snprintf(title, sizeof title, "MISSAO %02u\r\n", static_cast<unsigned>(mission));
  std::string text = title;
  // With the title, mission 1 has 41 rows, which at eighteen rows a page fill two pages and five
  // rows of a third. The other missions have 7 rows and stay on one page.
  const int lines = mission == 1 ? 40 : 6;
  for (int i = 1; i <= lines; ++i)
    text += "Objetivo " + std::to_string(i) + " da missao " + std::to_string(mission) + "\r\n";
  return bytes_of(text);
}

// The result is 52 bytes: 4 of mark and version, 32 of name and 16 of filler. A longer name is cut
// at 32 bytes, and a name of exactly 32 has no closing NUL.
Bytes save_slot_file(u8 version, const std::string& name) {
  Bytes out = {'S', 'A', 'V', version};
  Bytes padded(32, 0);
  for (std::size_t i = 0; i < name.size() && i < padded.size(); ++i) padded[i] = static_cast<u8>(name[i]);
  out.insert(out.end(), padded.begin(), padded.end());
  for (u8 b = 0; b < 16; ++b) out.push_back(b);
  return out;
}

// Only the first frame carries the palette, which holds for the rest. Every frame is a full copy
// and needs no earlier picture. That first frame is written even when `frames` is below 1.
Bytes credits_movie(int frames, int speed_ms) {
  flc::Writer w(kCreditsMovieWidth, kCreditsMovieHeight, false, static_cast<std::uint32_t>(speed_ms));
  w.frame({flc::color(flc::ramp_palette()), flc::copy(flc::pattern(kCreditsMovieWidth, kCreditsMovieHeight, 0))});
  for (int k = 1; k < frames; ++k) w.frame({flc::copy(flc::pattern(kCreditsMovieWidth, kCreditsMovieHeight, k))});
  return w.bytes();
}

StageFile won_stage() {
  StageFile s = synthetic_stage();
  // Kind 0 asks for resource 1; 255 as a zone counts anywhere.
  s.end_condition({0, 0, 0, 0, 255, 0, 255, 0, 255, 0});
  return s;
}

// Starts from a bare StageFile. No call here adds a unit, and that lack is what loses the stage,
// so keep it when changing the rest.
StageFile lost_stage() {
  StageFile s;
  s.size(64, 64).view_origin(0, 0, 0).view_origin(1, 30, 30).view_origin(2, 7, 7).view_origin(3, 9, 9);
  s.resource(1, 0, 500).resource(2, 0, 400).resource(0, 0, 300);
  s.structure(0, stage_structure_record(0, 1, cell_of(10, 10)));
  return s;
}

// Gathers all the files first and then writes them in order. The first failure ends the work, and
// files already written stay in place.
bool write_front_end_files(const std::filesystem::path& dir, bool won_and_lost, std::string& error, CdStages stages) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const u8 m : kFrontEndStages) {
    // Leaves out just the briefings; the saves and movies below are still written.
    if (stages == CdStages::none) break;
    char name[32];
    std::snprintf(name, sizeof name, "WORLD/MONDE%02u.TXT", static_cast<unsigned>(m));
    files.emplace_back(name, briefing_text(m));
  }
  const std::string saves = kSaveFolder;
  files.emplace_back(saves + "/" + save_file_name(1), save_slot_file(51, "Fortaleza do norte"));
  files.emplace_back(saves + "/" + save_file_name(2), save_slot_file(50, "Sem nome proprio"));
  files.emplace_back(saves + "/" + save_file_name(3), save_slot_file(200, "Vale do rio, 3a missao"));
  // The + 1 drops the leading backslash that the names have in the executable, giving
  // CREDITS/CRED.FLC.
  files.emplace_back(std::string(kCreditsFolder + 1) + "/" + (kCreditsName + 1), credits_movie());
  files.emplace_back(kIntroductionMovieFile, short_front_end_movie(3, 0));
  files.emplace_back(kCampaignEndMovieFile, short_front_end_movie(3, 1));
  files.emplace_back(kDefeatMovieFile, short_front_end_movie(3, 2));
  // These take the place of stage files of the same name, so the plain stages must be on disk
  // before this runs, or they would replace these.
  if (won_and_lost) {
    files.emplace_back("WORLD/MONDE01.ETA", won_stage().bytes());
    files.emplace_back("WORLD/MONDE02.ETA", lost_stage().bytes());
  }
  for (const auto& [name, bytes] : files) {
    if (!write(dir / name, bytes, error)) return false;
  }
  return true;
}

}  // namespace ov_test
