// ISO 9660 images made in memory, for the CD import's tests, its fuzz seeds
// and `ovtool mkcd --import`: files at "/"-separated paths under names
// written as given (so a test can give "TEXTES.TXT;1" or "LEIAME."), the
// directories between them made as needed; the 2,048-byte sectors wrapped as
// raw 2,352-byte sectors with a 16-byte (mode 1) or 24-byte (mode 2 form 1)
// header; and the cue sheet naming a raw image with its two music tracks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ov_test::iso_image {

using Bytes = std::vector<std::uint8_t>;

struct File {
  std::string path;  // "/"-separated names as the directory records hold them
  Bytes bytes;
};

// The image: system area, primary volume descriptor in sector 16, terminator
// in 17, then the directories (each "." and ".." first) and the files.
Bytes build(const std::vector<File>& files);

// The same sectors, each framed as a raw 2,352-byte sector whose user data
// start at `data_offset` (16 or 24).
Bytes to_raw(const Bytes& iso, std::uint32_t data_offset);

// A cue sheet for a raw image named `bin`: the data track, then music
// tracks 2 and 3 where the legacy CD's raw image holds them.
std::string cue_sheet(const std::string& bin);

}  // namespace ov_test::iso_image
