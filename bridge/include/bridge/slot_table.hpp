// The save folder's ten named positions as the legacy save and load lists
// show them: per position a flag (its saved game exists) and a caption of
// its label and date, in the legacy game's code page. The game window and
// `ovtool live` hand this table to the session before a list opens.
#pragma once

#include "bridge/front_end_screens.hpp"

#include <array>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

namespace ov_bridge {

inline constexpr u32 kNamedPositions = 10;    // positions 1 to 10
inline constexpr u32 kSlotCaptionBytes = 31;  // a caption's bytes; the record's last byte stays 0

// "posicao-N.ovs", the saved game of position 1 to 10; "" for another
// position.
std::string position_file_name(u32 position);
// "Posição N", the label of a position the player has not named.
std::string position_default_label(u32 position);

// A caption's date, "dd/MM HH:mm" in local time.
std::string slot_caption_date(std::time_t modified);
using SlotCaptionDate = std::string (*)(std::time_t);

// The 330-byte table of the legacy lists for the save folder `folder`: the
// record of position i at (i - 1) x 33 holds 1 and the caption "label - date"
// (the label from `labels` by position, else the default one), cut to 31
// bytes, its control characters made spaces, when "posicao-i.ovs" is a
// regular file there; else zeros. An absent or unreadable folder gives 330
// zeros.
std::array<u8, kSlotTableBytes> front_end_slot_table(const std::string& folder,
                                                     const std::map<u32, std::string>& labels = {},
                                                     SlotCaptionDate date = slot_caption_date);

}  // namespace ov_bridge
