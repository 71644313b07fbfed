// ovtool load DIR STAGE: starts the game from an installation folder, loads one of its
// stage files and prints the loaded mission as JSON: map size, living units
// and structures by player and type, path regions and the image's digest.
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "command.hpp"
#include "stage_image.hpp"
#include "startup_image.hpp"

namespace ovtool {
namespace {

namespace ml = ov_core::mission_load;
using Counts = std::map<unsigned, std::map<unsigned, unsigned>>;  // owner -> type -> count

constexpr ov_core::u32 kUnitMapPtr = 0x4E0F38;  // u32: u16 per cell
constexpr ov_core::u16 kFirstOccupantCode = 0x4000;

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
  for (ov_core::u32 i = 0; i < ml::kUnitSlots; ++i) {
    const auto u = ml::unit_record(mem, i);
    const auto record = u ? mem.read(*u, 3) : ov_core::Result<ov_core::ByteView>(ov_core::fail(u.error()));
    if (!record) {
      error = record.error().display();
      return false;
    }
    if (((*record)[ml::kUnitState] & 0xFB) != 0) ++units[(*record)[ml::kUnitOwner]][(*record)[ml::kUnitType]];
  }
  for (ov_core::u32 s = 0; s < ml::kStructureSlots; ++s) {
    const auto record = mem.read(ml::structure_record(s), 9);
    if (!record) {
      error = record.error().display();
      return false;
    }
    if ((*record)[ml::kStructureStatus] != 0) {
      ++structures[(*record)[ml::kStructureOwner]][(*record)[ml::kStructureType]];
    }
  }
  return true;
}

// Distinct path region labels inside the map rectangle.
std::optional<std::size_t> path_regions(const ov_core::memory::MemoriaJogo& mem, unsigned width, unsigned height) {
  const auto map = mem.u32(kUnitMapPtr);
  if (!map) return std::nullopt;
  const auto labels = mem.read(*map, 2 * ml::kMapCells);
  if (!labels) return std::nullopt;
  std::set<ov_core::u16> seen;
  for (unsigned y = 0; y < height && y < 256; ++y) {
    for (unsigned x = 0; x < width && x < 256; ++x) {
      const ov_core::u16 label = ov_core::le::u16_at(labels->data() + 2 * (x + 256 * y));
      if (label != 0 && label < kFirstOccupantCode) seen.insert(label);
    }
  }
  return seen.size();
}

int load(const Args& args) {
  std::string error;
  Args rest;
  const auto settings = parse_boot_options(args, rest, error);
  if (!settings || rest.size() != 2) {
    if (!error.empty()) std::fprintf(stderr, "ovtool load: %s\n", error.c_str());
    std::fputs("usage: ovtool load DIR STAGE [--fill-byte N] [--thread-word N] [--ai-seed N]\n", stderr);
    return 2;
  }
  const auto stage = load_stage_from(std::string(rest[0]), rest[1], *settings, error);
  if (!stage) {
    std::fprintf(stderr, "ovtool load: %s\n", error.c_str());
    return 1;
  }
  const auto& mem = stage->image;
  const auto width = mem.u16(ml::kMapWidth);
  const auto height = mem.u16(ml::kMapHeight);
  Counts units, structures;
  if (!width || !height || !census(mem, units, structures, error)) {
    std::fprintf(stderr, "ovtool load: %s\n", error.empty() ? "map size unreadable" : error.c_str());
    return 1;
  }
  const auto regions = path_regions(mem, *width, *height);
  std::printf(
      "{\"stage\": \"%s\", \"map\": {\"width\": %u, \"height\": %u}, \"structure_entries\": %u, "
      "\"unit_entries\": %u, \"consumed\": %llu, \"units\": %s, \"structures\": %s, \"path_regions\": %s, "
      "\"regions\": %zu, \"sha256\": \"%s\"}\n",
      std::string(rest[1]).c_str(), unsigned{*width}, unsigned{*height}, unsigned{stage->loaded.structures},
      unsigned{stage->loaded.units}, static_cast<unsigned long long>(stage->loaded.consumed),
      counts_json(units).c_str(), counts_json(structures).c_str(), regions ? std::to_string(*regions).c_str() : "null",
      mem.region_count(), image_digest(mem).c_str());
  return 0;
}

}  // namespace
}  // namespace ovtool

OVTOOL_COMMAND(load, "load DIR STAGE [--fill-byte N] [--thread-word N] [--ai-seed N]",
               "start from DIR's legacy files, load STAGE; print map, units, structures, regions, SHA-256",
               ovtool::load);
