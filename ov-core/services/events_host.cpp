/*
 * Checks a directory and a file given by the host, binds them into a fresh image, and later
 * compares an image with them. initialize and verify both run validate first, so input outside the
 * domain is neither written nor compared. initialize writes the directory before the file name,
 * because the name is built from the directory in the image; verify rebuilds the same bytes itself
 * and only reads.
 */
#include "services/events_host.hpp"

#include <algorithm>
#include <string_view>

#include "services/event_paths.hpp"
#include "services/message_boxes.hpp"
#include "state/memory_map.hpp"

namespace ov_core::events_host {

namespace {

bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_component_byte(std::uint8_t c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
}

bool valid_component(ByteView c) {
  if (c.empty()) return false;
  const std::string_view text(reinterpret_cast<const char*>(c.data()), c.size());
  if (text == "." || text == "..") return false;
  if (c.back() == ' ' || c.back() == '.') return false;
  return std::all_of(c.begin(), c.end(), is_component_byte);
}

// The directory's shape: drive letter, colon, backslash, then one or
// more components separated by single backslashes.
bool valid_directory(ByteView d) {
  // The minimum of 4 makes the three indexed reads below valid and asks for at least one byte
  // after the backslash.
  if (d.size() < kDirectoryMin || d.size() > kDirectoryMax) return false;
  if (!is_letter(d[0]) || d[1] != ':' || d[2] != '\\') return false;
  std::size_t start = 3;
  // Runs one step past the last byte so that the final component is checked too: "C:\A\B" tests
  // "A" at i = 4 and "B" at i = 6. A doubled or trailing backslash gives an empty component, which
  // is refused.
  for (std::size_t i = 3; i <= d.size(); ++i) {
    if (i == d.size() || d[i] == '\\') {
      if (!valid_component(d.subspan(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

Bytes with_nul(ByteView bytes) {
  Bytes out(bytes.begin(), bytes.end());
  out.push_back(0);
  return out;
}

}  // namespace

Status Input::validate() const {
  if (!valid_directory(directory)) return unported("EVENTS host logical directory domain", memory_map::kProfileAddress);
  if (file.empty() || file.size() > kFileMax || std::find(file.begin(), file.end(), std::uint8_t{0}) != file.end()) {
    return unported("EVENTS host file bounds", memory_map::kProfileAddress);
  }
  return {};
}

Status Input::initialize(memory::MemoriaJogo& mem) const {
  OV_TRY(validate());
  // A fresh image only.
  OV_ASSIGN(const std::uint8_t first, mem.u8(memory_map::kEventsFileName));
  // Either a file name or the region shows that the image is already bound; both are tested before
  // the first write.
  if (first != 0 || mem.region_length(memory_map::kEventsRegion).has_value()) {
    return unported("EVENTS fresh initialization requires unbound startup", memory_map::kProfileAddress);
  }
  // The directory, the file name and the file's bytes.
  OV_TRY(event_paths::bind_directory(mem, directory));
  OV_TRY(event_paths::events_filename(mem));
  return message_boxes::install_events(mem, file);
}

Status Input::verify(const memory::MemoriaJogo& mem) const {
  OV_TRY(validate());
  // The two strings.
  const Bytes dir = with_nul(directory);
  Bytes name(directory.begin(), directory.end());
  for (const char c : std::string_view("\\EVENTS.INI")) name.push_back(static_cast<std::uint8_t>(c));
  name.push_back(0);
  // A failed read counts as a mismatch. The expected bytes include the NUL, so a longer stored
  // string with the same beginning does not match.
  const auto matches = [&mem](std::uint32_t address, const Bytes& expected) {
    const auto got = mem.read(address, expected.size());
    return got.has_value() && std::equal(got->begin(), got->end(), expected.begin(), expected.end());
  };
  if (!matches(memory_map::kInstallDirectory, dir) || !matches(memory_map::kEventsFileName, name)) {
    return unported("EVENTS saved logical filename mismatch or legacy unbound save", memory_map::kProfileAddress);
  }
  // The region.
  const std::optional<std::size_t> length = mem.region_length(memory_map::kEventsRegion);
  if (!length) return unported("EVENTS saved owned input missing", memory_map::kProfileAddress);
  // Its contents.
  const auto region = mem.read(memory_map::kEventsRegion, *length);
  // The length is compared before the size word is read: file holds at least one byte here, so an
  // equal length guarantees the four bytes that u32_at needs.
  if (!region || *length != file.size() + 4 || le::u32_at(region->data()) != file.size() ||
      !std::equal(region->begin() + 4, region->end(), file.begin(), file.end())) {
    return unported("EVENTS saved input differs from declared host file", memory_map::kProfileAddress);
  }
  return {};
}

}  // namespace ov_core::events_host
