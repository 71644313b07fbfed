// A sparse legacy memory image for the assistance tests: bytes set at legacy
// addresses, zero elsewhere, read through the readers the live window hands
// the assistance, counting the batches asked for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Ostvar/assistance/game_snapshot.hpp"

namespace ostvar::assistance::testing {

class FakeMemory {
 public:
  void u8(std::uint32_t at, int v) { bytes_[at] = static_cast<std::uint8_t>(v); }
  void u16(std::uint32_t at, int v) {
    u8(at, v & 0xFF);
    u8(at + 1, (v >> 8) & 0xFF);
  }
  void u32(std::uint32_t at, std::uint32_t v) {
    u16(at, static_cast<int>(v & 0xFFFF));
    u16(at + 2, static_cast<int>(v >> 16));
  }

  std::vector<std::uint8_t> bytes(std::uint32_t at, std::uint32_t n) const {
    std::vector<std::uint8_t> out(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const auto found = bytes_.find(at + i);
      out[i] = found == bytes_.end() ? 0 : found->second;
    }
    return out;
  }

  // One list per region.
  BatchReader reader() {
    return [this](const std::vector<Region>& regions) -> std::optional<std::vector<std::vector<std::uint8_t>>> {
      ++batches;
      std::vector<std::vector<std::uint8_t>> out;
      out.reserve(regions.size());
      for (const Region& r : regions) out.push_back(bytes(r.address, r.length));
      return out;
    };
  }
  // All regions in one list.
  ConcatenatedReader concatenated() {
    return [this](const std::vector<std::uint32_t>& addresses,
                  const std::vector<std::uint32_t>& lengths) -> std::optional<std::vector<std::uint8_t>> {
      ++batches;
      std::vector<std::uint8_t> out;
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::vector<std::uint8_t> part = bytes(addresses[i], lengths[i]);
        out.insert(out.end(), part.begin(), part.end());
      }
      return out;
    };
  }

  int batches = 0;

 private:
  std::map<std::uint32_t, std::uint8_t> bytes_;
};

}  // namespace ostvar::assistance::testing
