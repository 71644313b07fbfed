#include "bridge/slot_table.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "common/text_encoding.hpp"

namespace ov_bridge {

std::string position_file_name(u32 position) {
  if (position < 1 || position > kNamedPositions) return {};
  return "posicao-" + std::to_string(position) + ".ovs";
}

std::string position_default_label(u32 position) { return "Posição " + std::to_string(position); }

std::string slot_caption_date(std::time_t modified) {
  std::tm local{};
  if (localtime_r(&modified, &local) == nullptr) return {};
  char text[32] = "";
  std::strftime(text, sizeof text, "%d/%m %H:%M", &local);
  return text;
}

std::array<u8, kSlotTableBytes> front_end_slot_table(const std::string& folder,
                                                     const std::map<u32, std::string>& labels, SlotCaptionDate date) {
  std::array<u8, kSlotTableBytes> table{};
  for (u32 position = 1; position <= kNamedPositions; ++position) {
    struct stat st {};
    const std::string path = folder + "/" + position_file_name(position);
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto label = labels.find(position);
    // The separator is plain ASCII, which every font of the game draws.
    std::string caption = ov_common::text::windows_1252(
        (label != labels.end() ? label->second : position_default_label(position)) + " - " + date(st.st_mtime));
    // A label is the player's text: a control character (a line break, a
    // zero that would end the caption) never reaches the legacy list.
    for (char& c : caption) {
      if (static_cast<u8>(c) < 0x20 || static_cast<u8>(c) == 0x7F) c = ' ';
    }
    u8* record = table.data() + (position - 1) * kSlotRecordBytes;
    record[0] = 1;
    // Bytes, not a C string: the record's zero after the caption ends it.
    std::copy_n(caption.begin(), std::min<std::size_t>(caption.size(), kSlotCaptionBytes), record + 1);
  }
  return table;
}

}  // namespace ov_bridge
