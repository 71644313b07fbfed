/*
 * Turns a game's memory image into counts and those counts into JSON text. summarize reads the map
 * size, has census tally the unit and structure tables by owner and type, and has counts_json
 * write each tally as a finished JSON object. path_regions then counts the labels of the path map,
 * and summary_fields joins the pieces into one run of fields. An unreadable map size or table ends
 * the summary, while an unreadable path map costs just its own number.
 */
#include "world_summary.hpp"

#include <map>
#include <set>

#include "mission/mission_boot.hpp"
#include "mission/mission_load.hpp"
#include "ovtool_support/startup_image.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"
#include "state/unit_record.hpp"

namespace ovtool {
namespace {

namespace ml = ov_core::mission_load;
using Counts = std::map<unsigned, std::map<unsigned, unsigned>>;  // owner -> type -> count

// Cell values from here up are not counted as region labels, and neither is 0, so a counted label
// lies between 1 and 0x3FFF.
constexpr ov_core::u16 kFirstOccupantCode = 0x4000;

// Owner 1 with two units of type 3 and one of type 7 gives {"1": {"total": 3, "by_type": {"3": 2,
// "7": 1}}}. The maps keep owners and types in ascending numeric order, and an empty tally gives
// {}.
std::string counts_json(const Counts& counts) {
  std::string out = "{";
  bool first_owner = true;
  for (const auto& [owner, types] : counts) {
    unsigned total = 0;
    std::string by_type;
    for (const auto& [type, n] : types) {
      by_type += (by_type.empty() ? "" : ", ") + ("\"" + std::to_string(type) + "\": " + std::to_string(n));
      total += n;
    }
    out += (first_owner ? "\"" : ", \"") + std::to_string(owner) + "\": {\"total\": " + std::to_string(total) +
           ", \"by_type\": {" + by_type + "}}";
    first_owner = false;
  }
  return out + "}";
}

// Owner -> type -> count of living units and of standing structures.
bool census(const ov_core::memory::MemoriaJogo& mem, Counts& units, Counts& structures, std::string& error) {
  for (ov_core::u32 i = 0; i < ov_core::memory_map::kUnitSlots; ++i) {
    const auto u = ov_core::memory_map::unit_record(mem, i);
    // A slot with no record address becomes a failed read, so both failures leave through the one
    // check below.
    const auto record = u ? mem.read(*u, 3) : ov_core::Result<ov_core::ByteView>(ov_core::fail(u.error()));
    if (!record) {
      error = record.error().display();
      return false;
    }
    // Bit 2 is masked out before the test: a state of 4 gives 0 and is skipped, a state of 5 gives
    // 1 and is counted.
    if (((*record)[ov_core::unit::kState.offset] & 0xFB) != 0)
      ++units[(*record)[ov_core::unit::kOwner.offset]][(*record)[ov_core::unit::kType.offset]];
  }
  for (ov_core::u32 s = 0; s < ov_core::memory_map::kStructureSlots; ++s) {
    const auto record = mem.read(ov_core::memory_map::structure_record(s).value(), 9);
    if (!record) {
      error = record.error().display();
      return false;
    }
    if ((*record)[ov_core::structure::kStatus.offset] != 0) {
      ++structures[(*record)[ov_core::structure::kOwner.offset]][(*record)[ov_core::structure::kType.offset]];
    }
  }
  return true;
}

// Distinct path region labels inside the map rectangle.
std::optional<std::size_t> path_regions(const ov_core::memory::MemoriaJogo& mem, unsigned width, unsigned height) {
  const auto map = mem.u32(ov_core::memory_map::kUnitMap);
  if (!map) return std::nullopt;
  const auto labels = mem.read(*map, 2 * ml::kMapCells);
  if (!labels) return std::nullopt;
  std::set<ov_core::u16> seen;
  for (unsigned y = 0; y < height && y < 256; ++y) {
    for (unsigned x = 0; x < width && x < 256; ++x) {
      // Rows are 256 cells apart whatever the map's width, two bytes a cell: cell (3, 2) starts at
      // byte 2 * (3 + 512) = 1030.
      const ov_core::u16 label = ov_core::le::u16_at(labels->data() + 2 * (x + 256 * y));
      if (label != 0 && label < kFirstOccupantCode) seen.insert(label);
    }
  }
  return seen.size();
}

}  // namespace

std::optional<WorldSummary> summarize(const ov_core::memory::MemoriaJogo& mem, std::string& error) {
  const auto width = mem.u16(ov_core::memory_map::kMapWidth);
  const auto height = mem.u16(ov_core::memory_map::kMapHeight);
  Counts units, structures;
  // census runs after both sizes were read, so an error still empty here means the size failed.
  // That needs `error` to come in empty.
  if (!width || !height || !census(mem, units, structures, error)) {
    if (error.empty()) error = "map size unreadable";
    return std::nullopt;
  }
  WorldSummary s;
  s.width = *width;
  s.height = *height;
  s.units = counts_json(units);
  s.structures = counts_json(structures);
  const auto regions = path_regions(mem, *width, *height);
  s.path_regions = regions ? std::to_string(*regions) : "null";
  s.regions = mem.region_count();
  s.sha256 = image_digest(mem);
  return s;
}

// Units, structures and path regions go in without quotes because they already are JSON. The
// braces around the whole are left to the caller.
std::string summary_fields(const WorldSummary& s) {
  return "\"map\": {\"width\": " + std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) +
         "}, \"units\": " + s.units + ", \"structures\": " + s.structures + ", \"path_regions\": " + s.path_regions +
         ", \"regions\": " + std::to_string(s.regions) + ", \"sha256\": \"" + s.sha256 + "\"";
}

}  // namespace ovtool
