/*
 * Keeps a 32-bit address space as separate regions: slots own the bytes, and an index sorted by
 * base address says which slot holds which region. An address the cached lookup misses is found by
 * binary search, and the result refills the page cache. Adding or dropping a region clears that
 * cache and renews the layout stamp, so a holder of a raw pointer can tell that it must take it
 * again. Between begin and commit, changes are made in place while their old bytes go to an undo
 * log. Commit drops the log; rollback replays it from the newest entry to the oldest.
 */
#include "state/memory.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "util/fatal.hpp"

namespace ov_core::memory {

namespace {
// One past the last address, in 64 bits so that a region's end can be compared with it without
// wrapping.
constexpr std::uint64_t kAddressSpace = 0x1'0000'0000ULL;
constexpr std::size_t kUndoReserve = 4096;
// Pages past a missed one whose page-cache entries the miss fills when its
// region runs on over them.
constexpr std::uint64_t kFillAhead = 8;
}  // namespace

const MemoriaJogo::Hit MemoriaJogo::kNoHits[MemoriaJogo::kPageCache] = {};

// The first region that starts beyond `address`, so the entry before it is the one region that
// could hold the address. With bases 0x1000 and 0x3000, address 0x3000 gives the end, and its
// predecessor is the region at 0x3000.
MemoriaJogo::IndexIt MemoriaJogo::index_after(std::uint32_t address) const noexcept {
  return std::upper_bound(index_.begin(), index_.end(), address,
                          [](std::uint32_t a, const IndexEntry& e) { return a < e.base; });
}

// Matches a region's base exactly; an address further inside a region gives end().
MemoriaJogo::IndexIt MemoriaJogo::index_at(std::uint32_t base) const noexcept {
  auto it = std::lower_bound(index_.begin(), index_.end(), base,
                             [](const IndexEntry& e, std::uint32_t b) { return e.base < b; });
  return it != index_.end() && it->base == base ? it : index_.end();
}

// Relaxed order is enough because the numbers only have to differ, not to order other memory
// accesses. They start at 1, which leaves 0 to stand for a stamp not yet taken, as in
// CountsInPlace.
std::uint64_t MemoriaJogo::Stamp::draw() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

Bytes MemoriaJogo::drop_region(IndexIt entry) {
  lookup_.clear();
  stamp_.renew();
  // Read before the erase, which invalidates the iterator.
  const std::size_t slot = entry->slot;
  index_.erase(entry);
  Bytes bytes = std::move(slots_[slot].bytes);
  slots_[slot].bytes = Bytes();
  // The slot stays in the vector for reuse, so the slot numbers held by the other index entries
  // remain right.
  free_slots_.push_back(slot);
  return bytes;
}

// The range must lie inside one region: one that runs across two touching regions gives null, even
// though every byte is declared.
const std::uint8_t* MemoriaJogo::find_slow(std::uint32_t address, std::size_t size) const noexcept {
  auto it = index_after(address);
  if (it == index_.begin()) return nullptr;
  --it;
  const Slot& s = slots_[it->slot];
  lookup_.last_slot = it->slot;  // moved before the bounds check
  const std::size_t offset = address - s.base;
  const std::size_t length = s.bytes.size();
  // Tested in this order, the subtraction can't wrap and no sum can overflow. In a region of 16
  // bytes, offset 12 takes a size of 4 but not 5, and offset 16 takes only size 0.
  if (offset > length || size > length - offset) return nullptr;
  if (lookup_.pages) {
    const Hit hit{s.bytes.data(), s.base, static_cast<std::uint32_t>(length)};
    lookup_.pages[page_entry(address)] = hit;
    // Tables are mostly walked upwards: the entries of the region's next few
    // pages are filled with the missed one's, so that the walk finds them.
    const std::uint64_t last_page = (std::uint64_t{s.base} + length - 1) >> kPageBits;
    const std::uint64_t first_page = std::uint64_t{address} >> kPageBits;
    const std::uint64_t stop = std::min(last_page, first_page + kFillAhead);
    // Stopping at the region's last page keeps `page << kPageBits` below 4 GiB and gives no entry
    // to a page this region doesn't reach.
    for (std::uint64_t page = first_page + 1; page <= stop; ++page)
      lookup_.pages[page_entry(static_cast<std::uint32_t>(page << kPageBits))] = hit;
    lookup_.filled = true;
  }
  return s.bytes.data() + offset;
}

Result<ByteView> MemoriaJogo::read_missed(std::uint32_t address, std::size_t size) const {
  const std::uint8_t* p = find_slow(address, size);
  if (p == nullptr) return Unexpected(EngineError::undeclared_access(address, size));
  return ByteView(p, size);
}

template <class T>
Result<T> MemoriaJogo::read_missed(std::uint32_t address) const {
  const std::uint8_t* p = find_slow(address, sizeof(T));
  if (p == nullptr) return Unexpected(EngineError::undeclared_access(address, sizeof(T)));
  if constexpr (sizeof(T) == 1) {
    return *p;
  } else if constexpr (sizeof(T) == 2) {
    return le::u16_at(p);
  } else {
    return le::u32_at(p);
  }
}

// The template's body is in this source file, so the widths other files use must be instantiated
// here; a new width needs its own line.
template Result<std::uint8_t> MemoriaJogo::read_missed<std::uint8_t>(std::uint32_t) const;
template Result<std::uint16_t> MemoriaJogo::read_missed<std::uint16_t>(std::uint32_t) const;
template Result<std::uint32_t> MemoriaJogo::read_missed<std::uint32_t>(std::uint32_t) const;

// The copy stays valid after later writes and removals, which a view of the image does not.
Result<Bytes> MemoriaJogo::read_copy(std::uint32_t address, std::size_t size) const {
  OV_ASSIGN(ByteView view, read(address, size));
  return Bytes(view.begin(), view.end());
}

// Tells an absent field from a broken one: with none of the four bytes declared the result is
// empty, with only some of them it is an error. For a region ending at 0x1002, a read at 0x1000
// fails while one at 0x1002 is empty, if nothing follows.
Result<std::optional<std::uint32_t>> MemoriaJogo::optional_u32(std::uint32_t address) const {
  if (const std::uint8_t* p = find(address, 4)) return std::optional<std::uint32_t>(le::u32_at(p));
  // Counted in 64 bits and stopped at the top of the address space: from 0xFFFFFFFE two bytes are
  // tried, and the count doesn't wrap to address 0.
  for (std::uint64_t a = address; a < std::uint64_t{address} + 4 && a < kAddressSpace; ++a) {
    if (find(static_cast<std::uint32_t>(a), 1) != nullptr) return Unexpected(EngineError::incomplete_field(address));
  }
  return std::optional<std::uint32_t>();
}

Status MemoriaJogo::write(std::uint32_t address, ByteView bytes) {
  return write_raw(address, bytes.data(), bytes.size());
}

Status MemoriaJogo::write_raw(std::uint32_t address, const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* found = find(address, size);
  if (found == nullptr) return Unexpected(EngineError::undeclared_access(address, size));
  // A write that changes nothing takes no undo entry, so it doesn't appear in changes() either.
  if (size == 0 || std::memcmp(found, bytes, size) == 0) return {};
  auto* target = const_cast<std::uint8_t*>(found);
  // The old bytes must be saved before the move overwrites them.
  if (logs(address, size)) log_old(address, target, size);
  // The new bytes may come from a view of this image's own memory.
  std::memmove(target, bytes, size);
  return {};
}

Status MemoriaJogo::fill(std::uint32_t address, std::size_t size, std::uint8_t byte) {
  const std::uint8_t* found = find(address, size);
  if (found == nullptr) return Unexpected(EngineError::undeclared_access(address, size));
  // Every byte already holds the value when the first does and each equals
  // the next.
  if (size == 0 || (found[0] == byte && std::memcmp(found, found + 1, size - 1) == 0)) return {};
  auto* target = const_cast<std::uint8_t*>(found);
  if (logs(address, size)) log_old(address, target, size);
  std::memset(target, byte, size);
  return {};
}

namespace {

// `size` bytes (1 to 8) from `from` to `to`, which may overlap: the usual
// widths as one load and one store.
void copy_field(std::uint8_t* to, const std::uint8_t* from, std::size_t size) noexcept {
  switch (size) {
    case 1:
      *to = *from;
      return;
    case 2: {
      // The whole source is read into the local before the target is touched, which makes overlap
      // harmless.
      std::uint8_t b[2];
      std::memcpy(b, from, 2);
      std::memcpy(to, b, 2);
      return;
    }
    case 4: {
      std::uint8_t b[4];
      std::memcpy(b, from, 4);
      std::memcpy(to, b, 4);
      return;
    }
    default:
      std::memmove(to, from, size);
      return;
  }
}

}  // namespace

// `record` is the image of a whole record, of which only the listed fields are copied. Every field
// is checked before the first is written, so a refused list leaves the image untouched.
Status MemoriaJogo::write_fields(std::uint32_t address, ByteView record, std::span<const Field> fields) {
  const std::uint8_t* found = find(address, record.size());
  if (found == nullptr) return Unexpected(EngineError::undeclared_access(address, record.size()));
  for (const Field& f : fields) {
    // The limit of 8 bytes is what copy_field accepts. In a 32-byte record a 4-byte field fits at
    // offset 28 but not at 30, where only 2 bytes remain.
    if (f.size == 0 || f.size > 8 || f.offset > record.size() || f.size > record.size() - f.offset)
      return Unexpected(EngineError::undeclared_access(address + f.offset, f.size));
  }
  auto* target = const_cast<std::uint8_t*>(found);
  if (!logs(address, record.size())) {
    // No field takes an undo entry: each is copied, equal or not.
    for (const Field& f : fields) copy_field(target + f.offset, record.data() + f.offset, f.size);
    return {};
  }
  for (const Field& f : fields) {
    switch (f.size) {
      case 1:
        write_field<1>(address + f.offset, target + f.offset, record.data() + f.offset);
        break;
      case 2:
        write_field<2>(address + f.offset, target + f.offset, record.data() + f.offset);
        break;
      case 4:
        write_field<4>(address + f.offset, target + f.offset, record.data() + f.offset);
        break;
      default:
        if (std::memcmp(target + f.offset, record.data() + f.offset, f.size) == 0) break;
        if (logs(address + f.offset, f.size)) log_old(address + f.offset, target + f.offset, f.size);
        std::memmove(target + f.offset, record.data() + f.offset, f.size);
        break;
    }
  }
  return {};
}

// Must be called before the stretch is changed, since it saves the bytes as they are now. Rollback
// then restores the whole stretch, and changes() lists all of it even if little changed. A stretch
// outside any single region is left unrecorded without an error.
void MemoriaJogo::log_once(std::uint32_t address, std::size_t size) {
  if (!in_transaction_ || size == 0) return;
  const std::uint8_t* found = find(address, size);
  if (found == nullptr) return;
  log_bytes(Undo::Kind::Span, address, found, size);
  const std::uint64_t end = std::uint64_t{address} + size;
  logged_once_.emplace_back(address, end);
  const std::uint64_t first_page = std::uint64_t{address} >> kPageBits;
  const std::uint64_t last_page = (end - 1) >> kPageBits;
  // `once_pages_` has one bit for each page number modulo 64: pages 70 to 72 set bits 6 to 8. A
  // stretch of 64 pages or more touches every bit. As pages 6 and 70 share a bit, a set bit only
  // means a page may be covered; `logged_once_` holds the exact bounds.
  if (last_page - first_page >= 63) {
    once_pages_ = ~std::uint64_t{0};
  } else {
    for (std::uint64_t page = first_page; page <= last_page; ++page) once_pages_ |= std::uint64_t{1} << (page % 64);
  }
}

void MemoriaJogo::append_undo(const Undo& entry) { undo_.push_back(entry); }

void MemoriaJogo::log_old(std::uint32_t address, const std::uint8_t* old, std::size_t size) {
  // Small values sit inside the entry itself. The kind isn't set here, so a new entry's initial
  // kind has to be Write for rollback to read it rightly.
  if (size <= 8) {
    Undo& u = undo_.emplace_back();
    u.address = address;
    u.length = static_cast<std::uint32_t>(size);
    std::memcpy(u.old.data(), old, size);
  } else {
    log_bytes(Undo::Kind::Span, address, old, size);
  }
}

void MemoriaJogo::log_bytes(Undo::Kind kind, std::uint32_t address, const std::uint8_t* old, std::size_t size) {
  // Regions lie below 4 GiB, so one entry's bytes always fit its length; only
  // a transaction that logs more than 4 GiB in all could pass the offsets.
  if (undo_bytes_.size() + size > UINT32_MAX) fatal("undo log over 4 GiB");
  Undo& u = undo_.emplace_back();
  u.kind = kind;
  u.address = address;
  u.length = static_cast<std::uint32_t>(size);
  // Taken before the insert, so it marks where these bytes begin. An offset stays right when the
  // buffer grows and moves; a pointer would not.
  u.offset = static_cast<std::uint32_t>(undo_bytes_.size());
  undo_bytes_.insert(undo_bytes_.end(), old, old + size);
}

// The view points into the entry or the shared buffer, so it lasts only until the log grows or is
// cleared.
ByteView MemoriaJogo::undo_bytes(const Undo& entry) const noexcept {
  switch (entry.kind) {
    case Undo::Kind::Write:
      return ByteView(entry.old.data(), entry.length);
    case Undo::Kind::Span:
    case Undo::Kind::Removal:
      return ByteView(undo_bytes_).subspan(entry.offset, entry.length);
    case Undo::Kind::Declaration:
      break;
  }
  return {};
}

// Checks nothing: the caller must know that the region is not empty and overlaps no other.
std::size_t MemoriaJogo::take_slot(std::uint32_t base, Bytes bytes) {
  lookup_.clear();
  stamp_.renew();
  if (!lookup_.pages) lookup_.make();
  std::size_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
    slots_[slot].base = base;
    slots_[slot].bytes = std::move(bytes);
  } else {
    slot = slots_.size();
    slots_.push_back(Slot{base, std::move(bytes)});
  }
  // Inserting before the first greater base keeps the index sorted, which both binary searches
  // need.
  index_.insert(index_after(base), IndexEntry{base, static_cast<std::uint32_t>(slot)});
  return slot;
}

Status MemoriaJogo::declare(std::uint32_t base, Bytes bytes) {
  if (bytes.empty()) return Unexpected(EngineError::empty_region());
  const std::uint64_t end = std::uint64_t{base} + bytes.size();
  // An end of exactly 2^32 is allowed: 0x1000 bytes at 0xFFFFF000 fill the space to its last
  // address.
  if (end > kAddressSpace) return Unexpected(EngineError::address_overflow());
  // Predecessor: the region with the greatest base at or below the new base
  // must end at or before it. Successor: the next region must start at or
  // after the new end. Regions may touch.
  const auto next = index_after(base);
  if (next != index_.begin()) {
    const Slot& p = slots_[std::prev(next)->slot];
    // A region of 0x100 bytes at 0x1000 ends at 0x1100, so a new base of 0x1100 is accepted and
    // 0x10FF refused.
    if (std::uint64_t{p.base} + p.bytes.size() > base) return Unexpected(EngineError::overlapping_regions());
  }
  if (next != index_.end() && std::uint64_t{next->base} < end) return Unexpected(EngineError::overlapping_regions());
  take_slot(base, std::move(bytes));
  if (in_transaction_) {
    layout_changed_ = true;
    Undo& u = undo_.emplace_back();
    u.kind = Undo::Kind::Declaration;
    u.address = base;
  }
  return {};
}

Result<Bytes> MemoriaJogo::remove(std::uint32_t base) {
  const auto it = index_at(base);
  if (it == index_.end()) return Unexpected(EngineError::undeclared_access(base, 1));
  Bytes bytes = drop_region(it);
  if (in_transaction_) {
    layout_changed_ = true;
    // The log takes its own copy, because the bytes themselves go to the caller.
    log_bytes(Undo::Kind::Removal, base, bytes.data(), bytes.size());
  }
  return bytes;
}

// The blocks may come in any order; the first one declare refuses ends the build with its error.
Result<MemoriaJogo> MemoriaJogo::from_blocks(std::vector<std::pair<std::uint32_t, Bytes>> blocks) {
  MemoriaJogo image;
  for (auto& block : blocks) OV_TRY(image.declare(block.first, std::move(block.second)));
  return image;
}

// Ascending by base address, whatever the order of declaration. The views borrow the regions'
// bytes.
std::vector<std::pair<std::uint32_t, ByteView>> MemoriaJogo::blocks() const {
  std::vector<std::pair<std::uint32_t, ByteView>> out;
  out.reserve(index_.size());
  for (const IndexEntry& e : index_) out.emplace_back(e.base, ByteView(slots_[e.slot].bytes));
  return out;
}

std::optional<std::size_t> MemoriaJogo::region_length(std::uint32_t base) const {
  const auto it = index_at(base);
  if (it == index_.end()) return std::nullopt;
  return slots_[it->slot].bytes.size();
}

std::optional<std::size_t> MemoriaJogo::slot_of(std::uint32_t base) const {
  const auto it = index_at(base);
  if (it == index_.end()) return std::nullopt;
  return it->slot;
}

void MemoriaJogo::begin() {
  if (in_transaction_) fatal("nested memory transaction");
  // Needed only once, as clearing the log keeps its capacity.
  if (undo_.capacity() == 0) undo_.reserve(kUndoReserve);
  in_transaction_ = true;
  layout_changed_ = false;
}

// The changes are already in the image, so only the means of undoing them is dropped.
void MemoriaJogo::commit() {
  in_transaction_ = false;
  clear_undo();
  layout_changed_ = false;
}

void MemoriaJogo::clear_undo() noexcept {
  undo_.clear();
  undo_bytes_.clear();
  // The stretches and their page bits must go with the log: left over, they would let the next
  // transaction write there without saving the old bytes.
  logged_once_.clear();
  once_pages_ = 0;
}

void MemoriaJogo::rollback() {
  // Cleared first, so that the restoring writes below log nothing.
  in_transaction_ = false;
  // Newest first, so the oldest value wins: a counter taken from 1 to 2 to 3 is set back to 2,
  // then 1. It also undoes writes to a region declared in the transaction while that region still
  // exists.
  for (auto u = undo_.rbegin(); u != undo_.rend(); ++u) {
    switch (u->kind) {
      case Undo::Kind::Write:
        if (!write_raw(u->address, u->old.data(), u->length)) {
          clear_undo();
          fatal("undo write");
        }
        break;
      case Undo::Kind::Span:
        if (!write_raw(u->address, undo_bytes_.data() + u->offset, u->length)) {
          clear_undo();
          fatal("undo span");
        }
        break;
      case Undo::Kind::Declaration: {
        const auto it = index_at(u->address);
        if (it == index_.end()) {
          clear_undo();
          fatal("undo declaration");
        }
        drop_region(it);
        break;
      }
      case Undo::Kind::Removal: {
        const ByteView removed = undo_bytes(*u);
        // Free slots are reused last in, first out, so undoing in reverse order gives the region
        // back the slot number it had.
        take_slot(u->address, Bytes(removed.begin(), removed.end()));
        break;
      }
    }
  }
  clear_undo();
  layout_changed_ = false;
}

// In the order logged, and an address written twice can appear twice. Declared and removed regions
// are left out.
std::vector<std::pair<std::uint32_t, std::size_t>> MemoriaJogo::changes() const {
  std::vector<std::pair<std::uint32_t, std::size_t>> out;
  for (const Undo& u : undo_) {
    if (u.kind == Undo::Kind::Write || u.kind == Undo::Kind::Span) out.emplace_back(u.address, u.length);
  }
  return out;
}

// Regions are compared in address order, not by slot number, so images built in a different order
// can be equal. Undo logs, stamps and cached lookups don't count.
bool operator==(const MemoriaJogo& a, const MemoriaJogo& b) {
  if (a.index_.size() != b.index_.size()) return false;
  for (std::size_t i = 0; i < a.index_.size(); ++i) {
    const MemoriaJogo::IndexEntry& ea = a.index_[i];
    const MemoriaJogo::IndexEntry& eb = b.index_[i];
    if (ea.base != eb.base) return false;
    if (a.slots_[ea.slot].bytes != b.slots_[eb.slot].bytes) return false;
  }
  return a.runtime_ == b.runtime_;
}

}  // namespace ov_core::memory
