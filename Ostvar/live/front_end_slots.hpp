// The save slots the legacy front end's save and load lists show: for each
// of the ten named positions of the save folder ("posicao-1.ovs" to
// "posicao-10.ovs"), whether its saved game is there and its caption (the
// player's label from "nomes.plist" or "Posição N", " · " and the file's
// date), in the 330-byte table the session takes.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "bridge/slot_table.hpp"

namespace ostvar::live {

inline constexpr int kNamedPositions = 10;
inline constexpr std::size_t kSlotRecordBytes = 33;
inline constexpr std::size_t kSlotCaptionBytes = 31;
inline constexpr std::size_t kSlotTableBytes = kNamedPositions * kSlotRecordBytes;
inline constexpr const char* kSlotNamesFile = "nomes.plist";
inline constexpr const char* kSaveExtension = ".ovs";

using SlotTable = std::array<std::uint8_t, kSlotTableBytes>;

// The stem of named position `position` (1 to 10): "posicao-3".
std::string named_slot_stem(int position);
// The saved game of named position `position` in `folder`; nothing for a
// position outside 1 to 10.
std::optional<std::string> named_slot_path(const std::string& folder, int position);

// The slot-name list of `folder` ("nomes.plist": an XML property list whose
// dictionary maps a position's number to its label); empty when the file is
// missing, unreadable or not a dictionary of texts.
std::map<std::string, std::string> read_slot_names(const std::string& folder);

// UTF-8 text in Windows-1252, as the session's tables hold it.
using ov_bridge::windows_1252;

// The front-end slot table of `folder` with the labels of its slot-name
// list. `date` formats a file's time (local "dd/MM HH:mm" by default).
SlotTable front_end_slot_table(const std::string& folder, ov_bridge::SlotCaptionDate date = nullptr);

}  // namespace ostvar::live
