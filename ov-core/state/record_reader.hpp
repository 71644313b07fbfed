// Fields of one record read through a single lookup: a view of the whole
// record taken once, or, when the record does not lie whole in one region of
// the image, the image's own field reads. Either way a field reads the value
// and fails with the error MemoriaJogo::get would give, so a routine that
// reads several fields of a record in a row can take them from one reader.
//
// Like a view from MemoriaJogo::read, a reader is valid only until the image
// is next changed: take one, read the fields, and drop it before any write.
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
  Reader(const memory::MemoriaJogo& memory, std::uint32_t base) : memory_(memory), base_(base) {
    if (auto view = memory.read(base, Size)) bytes_ = view->data();
  }

  // The field of the record, as memory.get(base, field) reads it. Inlined
  // always: a read from the view is then a load, its success known at once.
  template <class T>
  __attribute__((always_inline)) Result<T> get(Field<T> field) const {
    if (bytes_ != nullptr && field.end() <= Size) return decode<T>(bytes_ + field.offset);
    return memory_.get(base_, field);
  }

  // Whether the record lies whole in one region: its fields then never fail.
  bool whole() const noexcept { return bytes_ != nullptr; }

 private:
  const memory::MemoriaJogo& memory_;
  std::uint32_t base_;
  const u8* bytes_ = nullptr;
};

}  // namespace ov_core::record
