// Cue sheets, the text files that name a CD image and its tracks: the image
// file a sheet names (the first FILE line's quoted name).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov_media::cue_sheet {

// The sheet as UTF-8 text: without a UTF-8 byte-order mark; a sheet that is
// valid UTF-8 as it stands, else its bytes read as ISO Latin-1.
std::string utf8_text(std::string_view bytes);

// The lines of UTF-8 text, split at line feed, vertical tab, form feed,
// carriage return (a carriage return with a line feed counts once), next
// line (U+0085), line separator (U+2028) and paragraph separator (U+2029),
// empty lines dropped.
std::vector<std::string_view> lines(std::string_view utf8);

// The text between the first and the last double quote of the first line
// that, trimmed, begins with "FILE" in any letter case followed by a space
// or a tab, as UTF-8 (utf8_text); none when no line begins so or that line
// holds fewer than two quotes.
std::optional<std::string> image_name(std::string_view bytes);

}  // namespace ov_media::cue_sheet
