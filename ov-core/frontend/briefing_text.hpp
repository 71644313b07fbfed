// The briefing text of a mission ("ObjectifLoadText"): WORLD\mondeNN.TXT read
// into the game's text buffer and cut into lines of 18-line pages, which the
// briefing screen shows and scrolls.
#pragma once

#include "frontend/host_files.hpp"
#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::briefing_text {

using memory::MemoriaJogo;

inline constexpr u32 kBufferSize = 16000;
// The lines of a page: what the briefing window shows and a scroll moves.
inline constexpr u32 kPageLines = 18;
inline constexpr u32 kTemplateBound = 19;
// Where an oversized read from the file source is refused.
inline constexpr u32 kReadSite = 0x47C5E4;

// Reads the briefing of mission `mission`: the text found under the data path
// prefix, else under the install directory. The number of pages; 0 when
// there is no such file (the line table is then left as it was). A template
// too short to hold the mission's digits and a text of more lines than the
// line table holds (500) are refused before a line is written.
Result<u16> load(MemoriaJogo& image, u8 mission, host_files::Files& files);

}  // namespace ov_core::briefing_text
