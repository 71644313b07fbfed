// The save slots the legacy front end's save and load lists show: for each
// of the ten named positions of the save folder ("posicao-1.ovs" to
// "posicao-10.ovs"), whether its saved game is there and its caption (the
// player's label from "nomes.plist" or "Posição N", " · " and the file's
// date), in the 330-byte table the session takes.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>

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

// UTF-8 text in Windows-1252; a character the code page lacks, or a byte
// that is not UTF-8, becomes '?'.
std::string windows_1252(const std::string& utf8);

// The front-end slot table of `folder`. `date` formats a file's time (local
// "dd/MM HH:mm" by default).
SlotTable front_end_slot_table(const std::string& folder, const std::function<std::string(std::time_t)>& date = {});
// "dd/MM HH:mm" of `time` in local time.
std::string caption_date(std::time_t time);

}  // namespace ostvar::live
