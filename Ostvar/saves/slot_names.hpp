// The player's labels for the ten named positions: "nomes.plist" in the save
// folder, an XML property list whose top level is a dictionary from text to
// text (key "1" to "10", value the label). Only that subset is read: a
// document with anything else (another kind of value, a key twice, an
// internal DTD subset, malformed XML or UTF-8) is refused with a text naming
// the file and what is wrong, and the file is left as it was. A write is
// whole and durable: the previous file stays until the new one replaces it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace ostvar::saves {

inline constexpr std::string_view kSlotNamesFile = "nomes.plist";
// A list of ten labels is well under a kilobyte; anything above this is not one.
inline constexpr std::uint64_t kSlotNamesLimit = 1u << 20;

// Key → label, as the file holds them (keys of named positions are "1" to
// "10"; other keys are kept but never used).
using SlotNames = std::map<std::string, std::string>;

// The list a document holds; the error names `file` and what is wrong.
ov_common::Expected<SlotNames, std::string> parse_slot_names(std::string_view document, const std::string& file);
// The document of a list; refused (naming the key) when a key or label holds
// a character an XML document cannot carry.
ov_common::Expected<std::string, std::string> slot_names_document(const SlotNames& names);

// The list stored at `path`: a missing file is the empty list; an unreadable,
// oversized or damaged one is refused with the reason.
ov_common::Expected<SlotNames, std::string> read_slot_names(const std::string& path);
// Stores the list at `path`, making the missing folders first.
ov_common::Expected<void, std::string> write_slot_names(const std::string& path, const SlotNames& names);

// The label of a named position in a list, when it holds one (key in decimal,
// no leading zero).
const std::string* position_label(const SlotNames& names, std::uint32_t position);

}  // namespace ostvar::saves
