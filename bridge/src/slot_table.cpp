#include "bridge/slot_table.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ov_bridge {

namespace {

constexpr char kUnknown = '?';

// The code points Windows-1252 puts at 0x80 to 0x9F (0 where it has none).
constexpr char32_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char byte_of(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (unsigned i = 0; i < 32; ++i)
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return kUnknown;
}

}  // namespace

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

std::string windows_1252(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || i + length > utf8.size()) {
      out.push_back(kUnknown);
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = valid && (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not text.
    constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    out.push_back(valid ? byte_of(c) : kUnknown);
    i += valid ? length : 1;
  }
  return out;
}

std::array<u8, kSlotTableBytes> front_end_slot_table(const std::string& folder,
                                                     const std::map<u32, std::string>& labels, SlotCaptionDate date) {
  std::array<u8, kSlotTableBytes> table{};
  for (u32 position = 1; position <= kNamedPositions; ++position) {
    struct stat st {};
    const std::string path = folder + "/" + position_file_name(position);
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto label = labels.find(position);
    const std::string caption = windows_1252(
        (label != labels.end() ? label->second : position_default_label(position)) + " · " + date(st.st_mtime));
    u8* record = table.data() + (position - 1) * kSlotRecordBytes;
    record[0] = 1;
    std::memcpy(record + 1, caption.data(), std::min<std::size_t>(caption.size(), kSlotCaptionBytes));
  }
  return table;
}

}  // namespace ov_bridge
