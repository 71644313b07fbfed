// The image of the legacy game's memory: declared regions at legacy addresses,
// typed little-endian reads and writes that fail outside them, and a
// single-level undo transaction so that a step can run in place and be undone.
// It also carries the engine values the legacy routines need while they run:
// the attached player runtime, the order queue, the rules word, the modern
// path search's work counter, the record-all flag, the plain-rules flag and
// the screens the game opens over play.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/order_queue.hpp"
#include "state/player.hpp"
#include "state/record_field.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::state {
class Screens;
}

namespace ov_core::memory {

// One entry of the undo log. Entries hold no memory of their own: the old
// bytes of a small write sit inline; those of a wide write and the bytes of a
// removed region sit in the image's undo byte buffer (MemoriaJogo::undo_bytes).
struct Undo {
  enum class Kind : std::uint8_t { Write = 0, Span = 1, Declaration = 2, Removal = 3 };
  std::uint32_t address = 0;  // the written address, or the region base
  std::uint32_t length = 0;   // Write: 1 to 8; Span: bytes written; Removal: bytes removed
  std::uint32_t offset = 0;   // Span, Removal: where the old bytes start in the undo byte buffer
  Kind kind = Kind::Write;
  std::array<std::uint8_t, 8> old{};  // Write: the old bytes inline, zero beyond length
};
static_assert(std::is_trivially_copyable_v<Undo> && sizeof(Undo) <= 24);

// A field of a record: its offset in the record and its size (1 to 8 bytes).
using Field = record::AnyField;

class MemoriaJogo {
 public:
  MemoriaJogo() = default;
  MemoriaJogo(const MemoriaJogo&) = default;
  MemoriaJogo& operator=(const MemoriaJogo&) = default;
  MemoriaJogo(MemoriaJogo&&) noexcept = default;
  MemoriaJogo& operator=(MemoriaJogo&&) noexcept = default;
  ~MemoriaJogo() = default;

  // A deep copy of everything the image holds.
  MemoriaJogo clone() const { return *this; }

  // Builds an image by declaring the blocks in order; the first declaration
  // error is returned.
  static Result<MemoriaJogo> from_blocks(std::vector<std::pair<std::uint32_t, Bytes>> blocks);

  // --- Reads ---------------------------------------------------------------
  // A view of `size` bytes at `address`. The view is valid only until the
  // image is next changed (any write, declaration, removal, rollback or
  // assignment): never keep it across a call that may write; use read_copy.
  Result<ByteView> read(std::uint32_t address, std::size_t size) const;
  Result<Bytes> read_copy(std::uint32_t address, std::size_t size) const;
  Result<std::uint8_t> u8(std::uint32_t address) const;
  Result<std::uint16_t> u16(std::uint32_t address) const;
  Result<std::uint32_t> u32(std::uint32_t address) const;
  // The u32 at the address; nothing when none of its four bytes is declared;
  // IncompleteField when only some of them are (or they straddle two regions).
  Result<std::optional<std::uint32_t>> optional_u32(std::uint32_t address) const;

  // --- Writes --------------------------------------------------------------
  Status write(std::uint32_t address, ByteView bytes);
  // Writes `size` copies of `byte` from `address`, as write() of such a run of
  // bytes would (the same checks, the same undo entry), without building it.
  Status fill(std::uint32_t address, std::size_t size, std::uint8_t byte);
  Status set_u8(std::uint32_t address, std::uint8_t value);
  Status set_u16(std::uint32_t address, std::uint16_t value);
  Status set_u32(std::uint32_t address, std::uint32_t value);
  // Read-modify-write of the byte at `address` in one lookup: `next` maps the
  // old byte to the new one, which is written (and logged) only when it
  // differs, as u8() then set_u8() would.
  template <class F>
  Status update_u8(std::uint32_t address, F next);
  // update_u8 of each byte of [address, address + size) in turn, in one
  // lookup: `next` maps an old byte to the new one (written and logged only
  // when it differs), or to nothing to stop before that byte. The count of
  // bytes passed is returned; nothing is written when the bytes do not lie in
  // one region.
  template <class F>
  Result<std::size_t> update_run(std::uint32_t address, std::size_t size, F next);

  // --- Record fields --------------------------------------------------------
  // The field of the record at `base` (state/record_field.hpp): what u8(),
  // u16() and u32() read at base + offset, and what set_u8(), set_u16() and
  // set_u32() write there, undo log included; the address wraps as theirs
  // does. A field is read and written at its own width only.
  template <class T>
  Result<T> get(std::uint32_t base, record::Field<T> field) const;
  template <class T>
  Status put(std::uint32_t base, record::Field<T> field, std::type_identity_t<T> value);
  // Entry `index` of an array field; an index past the field's last entry is
  // refused with UnportedCallee at the field's address, nothing read or written.
  template <class T, std::uint32_t N>
  Result<T> get(std::uint32_t base, record::Array<T, N> field, std::uint32_t index) const;
  template <class T, std::uint32_t N>
  Status put(std::uint32_t base, record::Array<T, N> field, std::uint32_t index, std::type_identity_t<T> value);

  // A field of 1, 2 or 4 bytes named in a table of fields of several widths,
  // read into a u32 or written from the value's low bytes (a field of
  // another width is read and written as 4 bytes).
  Result<std::uint32_t> get_any(std::uint32_t base, Field field) const;
  Status put_any(std::uint32_t base, Field field, std::uint32_t value);

  // Writes fields of the record at `address` from a copy of it, in one
  // lookup: each of `fields` in turn, as write() of its bytes would (written
  // and logged only when they differ). Nothing is written when the record
  // does not lie in one region or a field lies outside it.
  Status write_fields(std::uint32_t address, ByteView record, std::span<const Field> fields);

  // The bytes of [address, address + size) to change in place, when they lie
  // in one region and no write inside them takes an undo entry (no
  // transaction is open, or the range lies in one logged once): changing
  // them there has the effect write() would have. Null otherwise, when the
  // writes must go through write(), put() or write_fields(). Valid as a view
  // from read() is.
  std::uint8_t* unlogged(std::uint32_t address, std::size_t size) noexcept;

  // --- Regions -------------------------------------------------------------
  Status declare(std::uint32_t base, Bytes bytes);
  Result<Bytes> remove(std::uint32_t base);
  // The regions as (base, bytes) in ascending base order. Views as for read().
  std::vector<std::pair<std::uint32_t, ByteView>> blocks() const;
  std::size_t region_count() const noexcept { return index_.size(); }
  // A number that changes with every change of the layout (a region declared,
  // removed or restored by a rollback) and every assignment, and that no other
  // layout of any image ever had. A view read() gave stays valid while the
  // stamp stands, showing the bytes as they are then: writes change bytes in
  // place.
  std::uint64_t layout_stamp() const noexcept { return stamp_.value(); }
  // Whether [address, address + size) lies inside one region.
  bool contains(std::uint32_t address, std::size_t size) const noexcept { return find(address, size) != nullptr; }
  // The region that starts exactly at `base`: its length, if any.
  std::optional<std::size_t> region_length(std::uint32_t base) const;

  // --- Transaction ---------------------------------------------------------
  void begin();
  void commit();
  void rollback();
  bool in_transaction() const noexcept { return in_transaction_; }
  // Logs the bytes of [address, address + size) once, as they stand, as one
  // span entry, when a transaction is open and the bytes lie in one region:
  // writes that fall wholly inside the range then add no entry of their own
  // until the transaction ends, since rolling that entry back restores them.
  // For a table written many times over in one step. Nothing is logged, and
  // writes are logged as before, when the range is not in one region.
  void log_once(std::uint32_t address, std::size_t size);
  bool layout_changed() const noexcept { return layout_changed_; }
  // (address, length) of every write and span entry of the undo log, in order.
  std::vector<std::pair<std::uint32_t, std::size_t>> changes() const;
  const std::vector<Undo>& undo_log() const noexcept { return undo_; }
  // The old bytes an entry of undo_log() keeps: a write's or a span's old
  // bytes, a removal's removed bytes; empty for a declaration. Valid until the
  // log next changes.
  ByteView undo_bytes(const Undo& entry) const noexcept;

  // --- Engine values carried beside the memory -----------------------------
  const std::optional<player::Runtime>& runtime() const noexcept { return runtime_; }
  std::optional<player::Runtime>& runtime() noexcept { return runtime_; }
  void attach_runtime(player::Runtime runtime) { runtime_ = std::move(runtime); }
  std::optional<player::Runtime> take_runtime() {
    auto r = std::move(runtime_);
    runtime_.reset();
    return r;
  }

  const order_queue::OrderQueue& order_queue() const noexcept { return order_queue_; }
  order_queue::OrderQueue& order_queue() noexcept { return order_queue_; }
  void set_order_queue(order_queue::OrderQueue queue) { order_queue_ = std::move(queue); }

  std::uint32_t rules() const noexcept { return rules_; }
  void set_rules(std::uint32_t rules) noexcept { rules_ = rules; }
  std::uint32_t path_work() const noexcept { return path_work_; }
  void set_path_work(std::uint32_t work) noexcept { path_work_ = work; }
  bool record_all() const noexcept { return record_all_; }
  void set_record_all(bool on) noexcept { record_all_ = on; }
  // Whether the routines that have a fast path (views, word tests, caches)
  // run their plain rule instead: the legacy routine through record fields,
  // read top to bottom. Play runs the fast paths; the tests run both and
  // compare the images byte for byte.
  bool plain_rules() const noexcept { return plain_rules_; }
  void set_plain_rules(bool on) noexcept { plain_rules_ = on; }
  // The screens the game opens over play (state/screens.hpp), shared with
  // the World that steps the image; none on an image outside a World. They
  // are no part of the image's contents: equality ignores them.
  const std::shared_ptr<const state::Screens>& screens() const noexcept { return screens_; }
  void set_screens(std::shared_ptr<const state::Screens> screens) noexcept { screens_ = std::move(screens); }

  // --- player::Memory ------------------------------------------------------
  Result<std::uint8_t> b(std::uint32_t address) const { return u8(address); }
  Result<std::uint16_t> w(std::uint32_t address) const { return u16(address); }
  Result<std::uint32_t> d(std::uint32_t address) const { return u32(address); }
  Status sb(std::uint32_t address, std::uint8_t value) { return set_u8(address, value); }
  Status sw(std::uint32_t address, std::uint16_t value) { return set_u16(address, value); }
  Status sd(std::uint32_t address, std::uint32_t value) { return set_u32(address, value); }

  // --- delivery::TransportStores -----------------------------
  Status transport_sb(std::uint32_t address, std::uint8_t value) { return set_u8(address, value); }
  Status transport_sw(std::uint32_t address, std::uint16_t value) { return set_u16(address, value); }

  // Same regions with the same bytes, and equal attached runtimes.
  friend bool operator==(const MemoriaJogo& a, const MemoriaJogo& b);

  // Slot layout, for tests of slot reuse.
  std::size_t slot_count() const noexcept { return slots_.size(); }
  std::optional<std::size_t> slot_of(std::uint32_t base) const;
  // The slot of the region the last lookup that missed the page cache looked at.
  std::size_t last_hit() const noexcept { return lookup_.last_slot; }

 private:
  struct Slot {
    std::uint32_t base = 0;
    Bytes bytes;
  };
  struct IndexEntry {
    std::uint32_t base;
    std::uint32_t slot;
  };
  using IndexIt = std::vector<IndexEntry>::const_iterator;

  // The bytes of [address, address + size) if they lie inside one region,
  // moving the last-hit cache; null otherwise.
  __attribute__((always_inline)) const std::uint8_t* find(std::uint32_t address, std::size_t size) const noexcept;
  const std::uint8_t* find_slow(std::uint32_t address, std::size_t size) const noexcept;
  // What u8(), u16() and u32() return when the page cache does not hold the
  // address: the region's bytes found the slow way, or the error. Out of line,
  // so that the reads' hit path stays a handful of instructions.
  template <class T>
  __attribute__((noinline)) Result<T> read_missed(std::uint32_t address) const;
  __attribute__((noinline)) Result<ByteView> read_missed(std::uint32_t address, std::size_t size) const;
  Status write_raw(std::uint32_t address, const std::uint8_t* bytes, std::size_t size);
  // write_raw for the typed setters: the size is known, so the compare and the
  // copy are a load and a store.
  template <std::size_t N>
  Status write_fixed(std::uint32_t address, const std::uint8_t (&bytes)[N]);
  // Whether a write of `size` bytes at `address` needs an undo entry: a
  // transaction is open and the bytes are not inside a range logged once.
  // The ranges are looked through only when the write's page is one they
  // touch (once_pages_), which most writes' pages are not.
  bool logs(std::uint32_t address, std::size_t size) const noexcept {
    return in_transaction_ &&
           !(((once_pages_ >> ((address >> kPageBits) % 64)) & 1) != 0 && inside_logged_once(address, size));
  }
  bool inside_logged_once(std::uint32_t address, std::size_t size) const noexcept;
  // Logs the old bytes of a small write (1 to 8 bytes) while a transaction is open.
  template <std::size_t N>
  void log_write(std::uint32_t address, const std::uint8_t* old);
  // Appends an entry to a full undo log, making room for it. Out of line, so
  // that the writes' logging is a handful of stores.
  __attribute__((noinline)) void append_undo(const Undo& entry);
  // One field of write_fields: N bytes from `bytes` to `target`, the
  // image's bytes at `address`, logged when they differ.
  template <std::size_t N>
  void write_field(std::uint32_t address, std::uint8_t* target, const std::uint8_t* bytes);
  // Logs a Span or Removal entry whose old bytes go to the undo byte buffer.
  void log_bytes(Undo::Kind kind, std::uint32_t address, const std::uint8_t* old, std::size_t size);
  // Logs the old bytes of a write of `size` bytes: inline up to 8, else in
  // the image's byte buffer.
  void log_old(std::uint32_t address, const std::uint8_t* old, std::size_t size);
  // Empties the log, keeping its room.
  void clear_undo() noexcept;
  std::size_t take_slot(std::uint32_t base, Bytes bytes);
  // The first index entry whose base is above the address.
  IndexIt index_after(std::uint32_t address) const noexcept;
  // The index entry whose base is exactly `base`, or end.
  IndexIt index_at(std::uint32_t base) const noexcept;
  // Takes a region out of the index and frees its slot; its bytes are returned.
  Bytes drop_region(IndexIt entry);

  std::vector<Slot> slots_;
  std::vector<std::size_t> free_slots_;
  std::vector<Undo> undo_;
  // The old bytes of the logged Span and Removal entries, one after another.
  // Commit and rollback empty it but keep its room for the next transaction.
  Bytes undo_bytes_;
  // The ranges log_once() logged in the open transaction, as [begin, end).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> logged_once_;
  // Bit p set when a range of logged_once_ touches a 4 KiB page whose number
  // is p modulo 64: a write whose page's bit is clear lies in none of them.
  std::uint64_t once_pages_ = 0;
  bool in_transaction_ = false;
  bool layout_changed_ = false;
  std::optional<player::Runtime> runtime_;
  // Region bases in ascending order with their slots. A flat sorted vector:
  // lookups are binary searches over contiguous memory and a copy of the image
  // copies the whole index in one allocation.
  std::vector<IndexEntry> index_;
  // Lookups start in a direct-mapped table of the region last found in each
  // 4 KiB page (page_entry: the page number's low bits, with the bits that
  // part the program's data from the heap folded in, so that the two do not
  // share entries); a lookup that misses fills the entry of its page and
  // those of the region's next few pages. An entry holds the region's base,
  // length and bytes, so a hit is one bounds check. Entries point into the
  // slots' bytes: every change of the layout clears them; a copy starts with
  // none; a move hands the table over with the bytes it points into. The
  // table is made with the first region (a default-made image allocates
  // nothing) or with a copy of an image that has one.
  struct Hit {
    const std::uint8_t* data = nullptr;
    std::uint32_t base = 0;
    std::uint32_t length = 0;  // 0: no region (regions are never empty)
  };
  static constexpr std::size_t kPageBits = 12;
  static constexpr std::size_t kPageCache = 4096;
  // The entry of the page holding `address`. Addresses 1 GiB apart (the data
  // at 0x00400000, the heap at 0x40000000 and up) and pages 16 MiB apart
  // land on different entries: the page number's bits 7 and up are folded
  // onto its low bits.
  static std::size_t page_entry(std::uint32_t address) noexcept {
    return ((address >> kPageBits) ^ (address >> (kPageBits + 7))) % kPageCache;
  }
  // The table a lookup reads when the image has none of its own: every entry
  // empty, so that every lookup misses it without a test for the table.
  static const Hit kNoHits[kPageCache];
  class Lookup {
   public:
    Lookup() = default;
    Lookup(const Lookup& other) {
      if (other.pages) make();
    }
    Lookup(Lookup&& other) noexcept
        : pages(std::move(other.pages)), table(other.table), last_slot(other.last_slot), filled(other.filled) {
      other.table = kNoHits;
      other.filled = false;
    }
    Lookup& operator=(const Lookup& other) {
      if (this != &other) {
        clear();
        if (other.pages && !pages) make();
      }
      return *this;
    }
    Lookup& operator=(Lookup&& other) noexcept {
      if (this != &other) {
        pages = std::move(other.pages);
        table = other.table;
        other.table = kNoHits;
        last_slot = other.last_slot;
        filled = other.filled;
        other.filled = false;
      }
      return *this;
    }
    ~Lookup() = default;
    // Empties the table; nothing to do when no lookup filled an entry since
    // it was last emptied (declaring regions one after another).
    void clear() noexcept {
      if (pages && filled) std::fill(pages.get(), pages.get() + kPageCache, Hit{});
      filled = false;
    }
    // An empty table; left null when there is no memory for it (lookups then
    // take the slow path).
    void make() noexcept {
      pages.reset(new (std::nothrow) Hit[kPageCache]());
      table = pages ? pages.get() : kNoHits;
    }
    std::unique_ptr<Hit[]> pages;  // null until first needed, and in an image moved from
    const Hit* table = kNoHits;    // pages, or kNoHits while there are none
    std::uint32_t last_slot = 0;   // the slot of the region the last table miss found
    bool filled = false;           // an entry was filled since the table was last emptied
  };
  static const std::uint8_t* in_hit(const Hit& h, std::uint32_t address, std::size_t size) noexcept {
    const std::uint32_t offset = address - h.base;  // wraps above 2^32 - 1 when below the base
    // offset + size <= length, summed in 64 bits: with size below 2^32 the sum
    // cannot wrap. An empty entry (no data) never matches: its length is 0,
    // and a size of 0 there yields null.
    if (size <= UINT32_MAX && std::uint64_t{offset} + size <= h.length) return h.data + offset;
    return nullptr;
  }
  // Whether the entry holds all N bytes at the address (N of 1 to 8, so that
  // an empty entry never does).
  template <std::size_t N>
  static bool holds(const Hit& h, std::uint32_t address) noexcept {
    return std::uint64_t{address - h.base} + N <= h.length;
  }
  mutable Lookup lookup_;
  // Drawn afresh from one counter for every image on every layout change, copy
  // and assignment.
  class Stamp {
   public:
    Stamp() noexcept : value_(draw()) {}
    Stamp(const Stamp&) noexcept : value_(draw()) {}
    Stamp& operator=(const Stamp&) noexcept {
      value_ = draw();
      return *this;
    }
    ~Stamp() = default;
    void renew() noexcept { value_ = draw(); }
    std::uint64_t value() const noexcept { return value_; }

   private:
    static std::uint64_t draw() noexcept;
    std::uint64_t value_;
  };
  Stamp stamp_;
  order_queue::OrderQueue order_queue_;
  std::uint32_t rules_ = 0;
  std::uint32_t path_work_ = 0;
  bool record_all_ = true;
  bool plain_rules_ = false;
  std::shared_ptr<const state::Screens> screens_;
};

static_assert(player::Memory<MemoriaJogo>);

inline bool MemoriaJogo::inside_logged_once(std::uint32_t address, std::size_t size) const noexcept {
  const std::uint64_t end = std::uint64_t{address} + size;
  for (const auto& [begin, stop] : logged_once_) {
    if (address >= begin && end <= stop) return true;
  }
  return false;
}

// --- Inline fast paths -------------------------------------------------------

inline const std::uint8_t* MemoriaJogo::find(std::uint32_t address, std::size_t size) const noexcept {
  if (const std::uint8_t* p = in_hit(lookup_.table[page_entry(address)], address, size)) return p;
  return find_slow(address, size);
}

inline Result<ByteView> MemoriaJogo::read(std::uint32_t address, std::size_t size) const {
  if (const std::uint8_t* p = in_hit(lookup_.table[page_entry(address)], address, size)) return ByteView(p, size);
  return read_missed(address, size);
}

inline Result<std::uint8_t> MemoriaJogo::u8(std::uint32_t address) const {
  const Hit& h = lookup_.table[page_entry(address)];
  if (holds<1>(h, address)) return h.data[address - h.base];
  return read_missed<std::uint8_t>(address);
}

inline Result<std::uint16_t> MemoriaJogo::u16(std::uint32_t address) const {
  const Hit& h = lookup_.table[page_entry(address)];
  if (holds<2>(h, address)) return le::u16_at(h.data + (address - h.base));
  return read_missed<std::uint16_t>(address);
}

inline Result<std::uint32_t> MemoriaJogo::u32(std::uint32_t address) const {
  const Hit& h = lookup_.table[page_entry(address)];
  if (holds<4>(h, address)) return le::u32_at(h.data + (address - h.base));
  return read_missed<std::uint32_t>(address);
}

inline std::uint8_t* MemoriaJogo::unlogged(std::uint32_t address, std::size_t size) noexcept {
  const std::uint8_t* found = find(address, size);
  if (found == nullptr || logs(address, size)) return nullptr;
  return const_cast<std::uint8_t*>(found);
}

template <std::size_t N>
inline void MemoriaJogo::log_write(std::uint32_t address, const std::uint8_t* old) {
  Undo u;
  u.address = address;
  u.length = static_cast<std::uint32_t>(N);
  std::memcpy(u.old.data(), old, N);
  if (undo_.size() == undo_.capacity()) [[unlikely]] {
    append_undo(u);
    return;
  }
  undo_.push_back(u);
}

template <std::size_t N>
inline Status MemoriaJogo::write_fixed(std::uint32_t address, const std::uint8_t (&bytes)[N]) {
  static_assert(N >= 1 && N <= 8);
  const Hit& h = lookup_.table[page_entry(address)];
  // A miss of the page cache takes write()'s way, which logs a write of N
  // bytes as this does.
  if (!holds<N>(h, address)) return write_raw(address, bytes, N);
  auto* target = const_cast<std::uint8_t*>(h.data) + (address - h.base);
  if (std::memcmp(target, bytes, N) == 0) return {};
  if (logs(address, N)) log_write<N>(address, target);
  std::memcpy(target, bytes, N);
  return {};
}

template <std::size_t N>
inline void MemoriaJogo::write_field(std::uint32_t address, std::uint8_t* target, const std::uint8_t* bytes) {
  std::uint8_t copy[N];
  std::memcpy(copy, bytes, N);  // the source may be the image's own bytes
  if (std::memcmp(target, copy, N) == 0) return;
  if (logs(address, N)) log_write<N>(address, target);
  std::memcpy(target, copy, N);
}

template <class F>
inline Status MemoriaJogo::update_u8(std::uint32_t address, F next) {
  const std::uint8_t* found = find(address, 1);
  if (found == nullptr) return Unexpected(EngineError::undeclared_access(address, 1));
  const std::uint8_t value = next(*found);
  if (value == *found) return {};
  auto* target = const_cast<std::uint8_t*>(found);
  if (logs(address, 1)) log_write<1>(address, target);
  *target = value;
  return {};
}

template <class F>
inline Result<std::size_t> MemoriaJogo::update_run(std::uint32_t address, std::size_t size, F next) {
  const std::uint8_t* found = find(address, size);
  if (found == nullptr) return Unexpected(EngineError::undeclared_access(address, size));
  auto* bytes = const_cast<std::uint8_t*>(found);
  for (std::size_t i = 0; i < size; ++i) {
    const std::optional<std::uint8_t> value = next(bytes[i]);
    if (!value) return i;
    if (*value == bytes[i]) continue;
    if (logs(static_cast<std::uint32_t>(address + i), 1))
      log_write<1>(static_cast<std::uint32_t>(address + i), bytes + i);
    bytes[i] = *value;
  }
  return size;
}

template <class T>
inline Result<T> MemoriaJogo::get(std::uint32_t base, record::Field<T> field) const {
  const std::uint32_t address = base + field.offset;
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return u8(address);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return u16(address);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return u32(address);
  } else {
    const std::uint8_t* p = find(address, sizeof(T));
    if (p == nullptr) return Unexpected(EngineError::undeclared_access(address, sizeof(T)));
    return record::decode<T>(p);
  }
}

template <class T>
inline Status MemoriaJogo::put(std::uint32_t base, record::Field<T> field, std::type_identity_t<T> value) {
  std::uint8_t b[sizeof(T)];
  record::encode<T>(b, value);
  return write_fixed(base + field.offset, b);
}

inline Result<std::uint32_t> MemoriaJogo::get_any(std::uint32_t base, Field field) const {
  const std::uint32_t address = base + field.offset;
  switch (field.size) {
    case 1: {
      OV_ASSIGN(const std::uint8_t v, u8(address));
      return std::uint32_t{v};
    }
    case 2: {
      OV_ASSIGN(const std::uint16_t v, u16(address));
      return std::uint32_t{v};
    }
    default:
      return u32(address);
  }
}

inline Status MemoriaJogo::put_any(std::uint32_t base, Field field, std::uint32_t value) {
  const std::uint32_t address = base + field.offset;
  switch (field.size) {
    case 1:
      return set_u8(address, static_cast<std::uint8_t>(value));
    case 2:
      return set_u16(address, static_cast<std::uint16_t>(value));
    default:
      return set_u32(address, value);
  }
}

template <class T, std::uint32_t N>
inline Result<T> MemoriaJogo::get(std::uint32_t base, record::Array<T, N> field, std::uint32_t index) const {
  if (index >= N)
    return Unexpected(EngineError::unported_callee("record field entry past its end", base + field.offset));
  return get(base, record::Field<T>{field.offset + index * field.kSize});
}

template <class T, std::uint32_t N>
inline Status MemoriaJogo::put(std::uint32_t base, record::Array<T, N> field, std::uint32_t index,
                               std::type_identity_t<T> value) {
  if (index >= N)
    return Unexpected(EngineError::unported_callee("record field entry past its end", base + field.offset));
  return put(base, record::Field<T>{field.offset + index * field.kSize}, value);
}

inline Status MemoriaJogo::set_u8(std::uint32_t address, std::uint8_t value) {
  const std::uint8_t b[1] = {value};
  return write_fixed(address, b);
}

inline Status MemoriaJogo::set_u16(std::uint32_t address, std::uint16_t value) {
  std::uint8_t b[2];
  le::put_u16(b, value);
  return write_fixed(address, b);
}

inline Status MemoriaJogo::set_u32(std::uint32_t address, std::uint32_t value) {
  std::uint8_t b[4];
  le::put_u32(b, value);
  return write_fixed(address, b);
}

}  // namespace ov_core::memory
