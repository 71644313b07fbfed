/*
 * Names the files of the named save positions and builds the slot table that the shell's screens
 * list. The names players gave the slots come from a property list in the save folder, read by a
 * small parser that accepts just a flat dictionary of texts. front_end_slot_table turns those
 * names into labels by position and leaves the table itself to the bridge.
 */
#include "Ostvar/live/front_end_slots.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ostvar::live {

namespace fs = std::filesystem;

std::string named_slot_stem(int position) { return "posicao-" + std::to_string(position); }

// Positions count from 1; one outside 1 to kNamedPositions gives no path. Position 3 gives the
// stem posicao-3 plus the save extension.
std::optional<std::string> named_slot_path(const std::string& folder, int position) {
  if (position < 1 || position > kNamedPositions) return std::nullopt;
  return (fs::path(folder) / (named_slot_stem(position) + kSaveExtension)).string();
}

namespace {

// The XML text of one element's content with the five named entities and
// numeric character references decoded; nothing for a malformed reference.
std::optional<std::string> xml_text(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t end = raw.find(';', i);
    if (end == std::string::npos) return std::nullopt;
    const std::string entity = raw.substr(i + 1, end - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      unsigned long cp = 0;
      // stoul throws when there are no digits or the number is too large; both make the whole text
      // invalid.
      try {
        cp = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16) : std::stoul(entity.substr(1));
      } catch (...) {
        return std::nullopt;
      }
      if (cp == 0 || cp > 0x10FFFF) return std::nullopt;
      // Encodes the code point as UTF-8 in one to four bytes. Number 233 (0xE9) takes two: 0xC0 |
      // 3 is 0xC3 and 0x80 | 0x29 is 0xA9.
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    } else {
      return std::nullopt;
    }
    // Continues at the semicolon, which the loop's step then passes.
    i = end;
  }
  return out;
}

// The content of the element `tag` that starts at `at` (after white space),
// and the position after it.
std::optional<std::string> element(const std::string& text, std::size_t& at, const std::string& tag) {
  // On failure the position may already have moved, so a caller has to give up rather than try
  // another tag from there.
  at = text.find_first_not_of(" \t\r\n", at);
  if (at == std::string::npos) return std::nullopt;
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  if (text.compare(at, open.size(), open) != 0) return std::nullopt;
  const std::size_t end = text.find(close, at + open.size());
  if (end == std::string::npos) return std::nullopt;
  const std::string raw = text.substr(at + open.size(), end - at - open.size());
  at = end + close.size();
  return xml_text(raw);
}

}  // namespace

// All or nothing: a missing file, another format or a single unexpected element gives an empty
// map, not a partial list. When a key occurs twice, the later text wins.
std::map<std::string, std::string> read_slot_names(const std::string& folder) {
  std::ifstream in(fs::path(folder) / kSlotNamesFile, std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  if (text.find("<plist") == std::string::npos) return {};
  std::size_t at = text.find("<dict>");
  if (at == std::string::npos) return {};
  at += 6;
  std::map<std::string, std::string> names;
  for (;;) {
    // Only looks ahead for the closing tag; the position itself is moved by element.
    std::size_t next = text.find_first_not_of(" \t\r\n", at);
    if (next == std::string::npos) return {};
    if (text.compare(next, 7, "</dict>") == 0) return names;
    const auto key = element(text, at, "key");
    if (!key) return {};
    const auto value = element(text, at, "string");
    if (!value) return {};  // only a dictionary of texts is a slot-name list
    names[*key] = *value;
  }
}

SlotTable front_end_slot_table(const std::string& folder, ov_bridge::SlotCaptionDate date) {
  std::map<ov_bridge::u32, std::string> labels;
  for (const auto& [key, label] : read_slot_names(folder)) {
    // Only a position's plain decimal number names it.
    for (ov_bridge::u32 position = 1; position <= ov_bridge::kNamedPositions; ++position) {
      // Comparing texts instead of parsing numbers keeps out keys such as 03 or +3, which would
      // otherwise compete with 3 for the same label.
      if (key == std::to_string(position)) labels[position] = label;
    }
  }
  // A null date function falls back to the bridge's own caption date.
  return ov_bridge::front_end_slot_table(folder, labels, date != nullptr ? date : ov_bridge::slot_caption_date);
}

}  // namespace ostvar::live
