// A unit record's fields as a unit's step reads them: the record's bytes in
// one view, kept across the step's writes (a write changes the bytes in
// place, so a read through the view sees it) and taken again when the
// image's layout changes. When the record does not lie whole in one region
// its fields are the image's own reads, failing as those do.
#pragma once

#include <cstdint>

#include "state/memory.hpp"
#include "state/record_field.hpp"
#include "state/unit_record.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::unit_view {

// The fields of a unit record read from its bytes as they were found when
// the reads were taken: each a load, with no check of the layout. Valid
// while the layout stands, that is across writes of the image but not
// across a call that may declare or remove a region: take new reads from
// the Record after such a call.
class Reads {
 public:
  Reads(const memory::MemoriaJogo& memory, std::uint32_t base, const u8* bytes) noexcept
      : memory_(&memory), base_(base), bytes_(bytes) {}

  // The field, as memory.get(base, field) reads it now.
  template <class T>
  __attribute__((always_inline)) Result<T> get(record::Field<T> field) const {
    if (bytes_ != nullptr && field.end() <= unit::kSize) return record::decode<T>(bytes_ + field.offset);
    return memory_->get(base_, field);
  }
  // Entry `index` of an array field, as memory.get(base, field, index) reads it.
  template <class T, std::uint32_t N>
  __attribute__((always_inline)) Result<T> get(record::Array<T, N> field, std::uint32_t index) const {
    if (index < N) return get(record::Field<T>{field.offset + index * record::Field<T>::kSize});
    return memory_->get(base_, field, index);
  }

  std::uint32_t base() const noexcept { return base_; }

 private:
  const memory::MemoriaJogo* memory_;
  std::uint32_t base_;
  const u8* bytes_;
};

// The view of one unit record kept for a whole step: reads() gives the
// record's fields now, the view taken again first when the layout changed.
class Record {
 public:
  Record(const memory::MemoriaJogo& memory, std::uint32_t base) : memory_(memory), base_(base) { take(); }
  // The same with the view at hand: `bytes`, the record's bytes as
  // memory.read(base, unit::kSize) gives them under the layout that stands.
  Record(const memory::MemoriaJogo& memory, std::uint32_t base, const u8* bytes) noexcept
      : memory_(memory), base_(base), stamp_(memory.layout_stamp()), bytes_(bytes) {}

  Reads reads() {
    if (memory_.layout_stamp() != stamp_) take();
    return Reads(memory_, base_, bytes_);
  }

  std::uint32_t base() const noexcept { return base_; }

 private:
  void take() {
    stamp_ = memory_.layout_stamp();
    const auto view = memory_.read(base_, unit::kSize);
    bytes_ = view ? view->data() : nullptr;
  }
  const memory::MemoriaJogo& memory_;
  std::uint32_t base_;
  std::uint64_t stamp_ = 0;
  const u8* bytes_ = nullptr;
};

}  // namespace ov_core::unit_view
