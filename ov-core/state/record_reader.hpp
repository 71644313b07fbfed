// Fields of one record read through a single lookup: a view of the whole
// record taken once, or, when the record does not lie whole in one region of
// the image, the image's own field reads. Either way a field reads the value
// and fails with the error MemoriaJogo::get would give, so a routine that
// reads several fields of a record in a row can take them from one reader.
//
// Like a view from MemoriaJogo::read, a reader is valid while the image's
// layout stands: a write changes the bytes in place, so a field read after
// it reads what the image holds, but a call that may declare or remove a
// region ends it (take a new one from a Live after such a call).
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/record_field.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::record {

template <std::uint32_t Size>
class Reader {
 public:
  Reader(const memory::MemoriaJogo& memory, std::uint32_t base) : memory_(&memory), base_(base) {
    if (auto view = memory.read(base, Size)) bytes_ = view->data();
  }
  // The same with the view at hand: `bytes`, the record's bytes as
  // memory.read(base, Size) gives them under the layout that stands, or
  // null when the record does not lie whole in one region.
  Reader(const memory::MemoriaJogo& memory, std::uint32_t base, const u8* bytes) noexcept
      : memory_(&memory), base_(base), bytes_(bytes) {}

  // The field of the record, as memory.get(base, field) reads it. Inlined
  // always: a read from the view is then a load, its success known at once.
  template <class T>
  __attribute__((always_inline)) Result<T> get(Field<T> field) const {
    if (bytes_ != nullptr && field.end() <= Size) return decode<T>(bytes_ + field.offset);
    return memory_->get(base_, field);
  }
  // Entry `index` of an array field, as memory.get(base, field, index) reads it.
  template <class T, std::uint32_t N>
  __attribute__((always_inline)) Result<T> get(Array<T, N> field, std::uint32_t index) const {
    if (index < N) return get(Field<T>{field.offset + index * Field<T>::kSize});
    return memory_->get(base_, field, index);
  }

  // Whether the record lies whole in one region: its fields then never fail.
  bool whole() const noexcept { return bytes_ != nullptr; }
  std::uint32_t base() const noexcept { return base_; }

 private:
  const memory::MemoriaJogo* memory_;
  std::uint32_t base_;
  const u8* bytes_ = nullptr;
};

// Fields of one record read straight from a view of it that is kept across
// writes: while the image's layout stamp stands the view shows the record's
// bytes as they are now, writes included, so a read through it reads what
// the image holds there. The view is taken again when the layout changes.
// When the record does not lie whole in one region its fields are the
// image's own reads. For a routine that reads and writes one record's fields
// in turn; its own writes still go through the image.
template <std::uint32_t Size>
class Live {
 public:
  Live(const memory::MemoriaJogo& memory, std::uint32_t base) : memory_(memory), base_(base) { take(); }
  // The same with the view at hand: `bytes`, the record's bytes as
  // memory.read(base, Size) gives them under the layout that stands.
  Live(const memory::MemoriaJogo& memory, std::uint32_t base, const u8* bytes) noexcept
      : memory_(memory), base_(base), stamp_(memory.layout_stamp()), bytes_(bytes) {}

  // The record's fields as a Reader, the view taken again first when the
  // layout changed: each field then a load, with no look at the layout,
  // until the next call that may change it.
  Reader<Size> reads() {
    if (memory_.layout_stamp() != stamp_) take();
    return Reader<Size>(memory_, base_, bytes_);
  }

  // The field of the record, as memory.get(base, field) reads it now.
  template <class T>
  __attribute__((always_inline)) Result<T> get(Field<T> field) {
    if (memory_.layout_stamp() != stamp_) take();
    if (bytes_ != nullptr && field.end() <= Size) return decode<T>(bytes_ + field.offset);
    return memory_.get(base_, field);
  }
  // Entry `index` of an array field, as memory.get(base, field, index) reads it.
  template <class T, std::uint32_t N>
  __attribute__((always_inline)) Result<T> get(Array<T, N> field, std::uint32_t index) {
    if (index < N) return get(Field<T>{field.offset + index * Field<T>::kSize});
    return memory_.get(base_, field, index);
  }

  std::uint32_t base() const noexcept { return base_; }

 private:
  void take() {
    stamp_ = memory_.layout_stamp();
    const auto view = memory_.read(base_, Size);
    bytes_ = view ? view->data() : nullptr;
  }
  const memory::MemoriaJogo& memory_;
  std::uint32_t base_;
  std::uint64_t stamp_ = 0;
  const u8* bytes_ = nullptr;
};

}  // namespace ov_core::record
