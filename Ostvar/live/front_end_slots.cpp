#include "Ostvar/live/front_end_slots.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ostvar::live {

namespace fs = std::filesystem;

std::string named_slot_stem(int position) { return "posicao-" + std::to_string(position); }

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
      try {
        cp = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16) : std::stoul(entity.substr(1));
      } catch (...) {
        return std::nullopt;
      }
      if (cp == 0 || cp > 0x10FFFF) return std::nullopt;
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
    i = end;
  }
  return out;
}

// The content of the element `tag` that starts at `at` (after white space),
// and the position after it.
std::optional<std::string> element(const std::string& text, std::size_t& at, const std::string& tag) {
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

std::string windows_1252(const std::string& utf8) {
  // Code points of the bytes 0x80 to 0x9F (0 where the code page has none).
  static constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t n = 0;
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      n = 4;
    }
    bool valid = n != 0 && i + n <= utf8.size();
    for (std::size_t k = 1; valid && k < n; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kHigh[k] != 0 && kHigh[k] == cp) mapped = static_cast<char>(0x80 + k);
    }
    out += mapped;
  }
  return out;
}

std::string caption_date(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  char text[32] = "";
  std::strftime(text, sizeof text, "%d/%m %H:%M", &local);
  return text;
}

SlotTable front_end_slot_table(const std::string& folder, const std::function<std::string(std::time_t)>& date) {
  SlotTable table{};
  const auto names = read_slot_names(folder);
  for (int position = 1; position <= kNamedPositions; ++position) {
    std::error_code ec;
    const fs::path file = *named_slot_path(folder, position);
    if (!fs::is_regular_file(file, ec)) continue;
    const auto written = fs::last_write_time(file, ec);
    if (ec) continue;
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t when = std::chrono::system_clock::to_time_t(system);
    const auto named = names.find(std::to_string(position));
    const std::string label = named != names.end() ? named->second : "Posição " + std::to_string(position);
    const std::string caption = windows_1252(label + " · " + (date ? date(when) : caption_date(when)));
    std::uint8_t* record = table.data() + static_cast<std::size_t>(position - 1) * kSlotRecordBytes;
    record[0] = 1;
    for (std::size_t k = 0; k < caption.size() && k < kSlotCaptionBytes; ++k)
      record[1 + k] = static_cast<std::uint8_t>(caption[k]);
  }
  return table;
}

}  // namespace ostvar::live
