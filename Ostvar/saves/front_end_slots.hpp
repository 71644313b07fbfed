// The save slots the legacy front end's save and load lists show: the ten
// named positions' saved games ("posicao-1.ovs" to "posicao-10.ovs") and the
// 330-byte table the session takes, each caption the player's label from the
// save folder's "nomes.plist" (or "Posição N"), " - " and the file's date.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "bridge/slot_table.hpp"

namespace ostvar::saves {

inline constexpr int kNamedPositions = static_cast<int>(ov_bridge::kNamedPositions);
inline constexpr std::size_t kSlotRecordBytes = ov_bridge::kSlotRecordBytes;

using SlotTable = std::array<std::uint8_t, ov_bridge::kSlotTableBytes>;

// The saved game of named position `position` in `folder`; nothing for a
// position outside 1 to 10.
std::optional<std::string> named_slot_path(const std::string& folder, int position);

// The front-end slot table of `folder`, labelled from its "nomes.plist".
// `date` formats a file's time (local "dd/MM HH:mm" by default).
SlotTable front_end_slot_table(const std::string& folder,
                               ov_bridge::SlotCaptionDate date = ov_bridge::slot_caption_date);

}  // namespace ostvar::saves
