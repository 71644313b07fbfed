// Cue sheets, the text files that name a CD image and its tracks: the image
// file a sheet names (the first FILE line's quoted name).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov_media::cue_sheet {

// The lines of a sheet read as ISO Latin-1, split at line feed, vertical
// tab, form feed, carriage return (a carriage return with a line feed counts
// once) and next line (0x85), empty lines dropped.
std::vector<std::string_view> lines(std::string_view latin1);

// The text between the first and the last double quote of the first line
// that, trimmed and in upper case, begins with "FILE ", turned from Latin-1
// into UTF-8; none when no line begins so or that line holds fewer than two
// quotes.
std::optional<std::string> image_name(std::string_view latin1);

}  // namespace ov_media::cue_sheet
