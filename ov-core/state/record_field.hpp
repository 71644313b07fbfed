// Typed fields of the legacy records: a field knows its offset in its record and the width the record holds
// there, so that each field is read and written at one width only, through MemoriaJogo::get and put (or
// read() on a copied record). The records themselves are named in the record headers beside this one.
#pragma once

#include <cstdint>
#include <type_traits>

#include "util/bytes.hpp"
#include "util/fatal.hpp"

namespace ov_core::record {

// The widths a field may have: the little-endian integers of the image.
template <class T>
inline constexpr bool kFieldType = std::is_same_v<T, u8> || std::is_same_v<T, i8> || std::is_same_v<T, u16> ||
                                   std::is_same_v<T, i16> || std::is_same_v<T, u32> || std::is_same_v<T, i32>;

// One field: a T at `offset` in its record.
template <class T>
struct Field {
  static_assert(kFieldType<T>, "a record field is an 8-, 16- or 32-bit integer");
  using Type = T;
  static constexpr std::uint32_t kSize = sizeof(T);

  std::uint32_t offset;

  // The offset just past the field.
  constexpr std::uint32_t end() const { return offset + kSize; }
};

// N fields of type T one after another from `offset`, entry i at
// offset + i × sizeof(T): the ten queued cells of a unit, the lit flags of a
// structure, a bag's thirty values.
template <class T, std::uint32_t N>
struct Array {
  static_assert(kFieldType<T>, "a record field is an 8-, 16- or 32-bit integer");
  static_assert(N > 0, "an array field has at least one entry");
  using Type = T;
  static constexpr std::uint32_t kSize = sizeof(T);
  static constexpr std::uint32_t kCount = N;

  std::uint32_t offset;

  constexpr std::uint32_t end() const { return offset + N * kSize; }
  // Entry I, for an index known where the field is named.
  template <std::uint32_t I>
  constexpr Field<T> entry() const {
    static_assert(I < N, "entry past the end of the array field");
    return Field<T>{offset + I * kSize};
  }
};

// A field of any width, for a table whose rows name fields of one record at
// different widths (the fields a reset writes, the field of each bonus kind):
// the typed field's offset and width. A default one, of width 0, stands for
// no field.
struct AnyField {
  constexpr AnyField() = default;
  constexpr AnyField(std::uint32_t at, std::uint32_t bytes) : offset(at), size(bytes) {}
  template <class T>
  constexpr AnyField(Field<T> field) : offset(field.offset), size(field.kSize) {}  // NOLINT: implicit on purpose

  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// A record held inside another one (the bag record of a unit or a structure):
// its offset in the outer record and its size.
template <std::uint32_t Size>
struct Nested {
  static constexpr std::uint32_t kSize = Size;

  std::uint32_t offset;

  constexpr std::uint32_t end() const { return offset + kSize; }
  // The legacy address of the inner record, for the outer record at `base`.
  constexpr std::uint32_t address(std::uint32_t base) const { return base + offset; }
};

// A value of type T from its little-endian bytes, and back.
template <class T>
inline T decode(const u8* p) noexcept {
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(p[0]);
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(le::u16_at(p));
  } else {
    return static_cast<T>(le::u32_at(p));
  }
}
template <class T>
inline void encode(u8 (&out)[sizeof(T)], T value) noexcept {
  if constexpr (sizeof(T) == 1) {
    out[0] = static_cast<u8>(value);
  } else if constexpr (sizeof(T) == 2) {
    le::put_u16(out, static_cast<u16>(value));
  } else {
    le::put_u32(out, static_cast<u32>(value));
  }
}

// The field read from a copy of the record's bytes (a record that a pass
// copied out of the image). A field past the copy is a programming error.
template <class T>
inline T read(ByteView record, Field<T> field) {
  if (field.end() > record.size()) fatal("record field past the copied record");
  return decode<T>(record.data() + field.offset);
}

}  // namespace ov_core::record
