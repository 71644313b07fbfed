/*
 * Turns a list of regions into one read, then cuts the answer back into pieces in the order the
 * regions were asked for.
 */
#include "Ostvar/assistance/memory_reads.hpp"

namespace ostvar::assistance::memory_reads {

std::optional<std::vector<Bytes>> read_split(const ConcatenatedReader& reader, const std::vector<Region>& regions) {
  std::vector<std::uint32_t> addresses;
  std::vector<std::uint32_t> lengths;
  std::size_t total = 0;
  for (const Region& r : regions) {
    addresses.push_back(r.address);
    lengths.push_back(r.length);
    total += r.length;
  }
  std::optional<Bytes> all = reader(addresses, lengths);
  // An exact total keeps the cuts below inside the answer: lengths 1, 1 and 8 need 10 bytes and
  // start at 0, 1 and 2.
  if (!all || all->size() != total) return std::nullopt;
  std::vector<Bytes> parts;
  std::size_t at = 0;
  for (const Region& r : regions) {
    parts.emplace_back(all->begin() + static_cast<std::ptrdiff_t>(at),
                       all->begin() + static_cast<std::ptrdiff_t>(at + r.length));
    at += r.length;
  }
  return parts;
}

}  // namespace ostvar::assistance::memory_reads
