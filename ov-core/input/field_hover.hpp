// The hover line of the panel over ground cells: the text of a field cell and
// the publishing of the hover state (text, value and the dwell count that
// delays the tooltip) at the end of the input pass.
#pragma once

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::field_hover {

constexpr u32 kFieldText = 44;  // message number of a field's hover text

struct Lookup {
  bool found = false;
  u32 text = 0;  // legacy address of the text when found
  friend bool operator==(const Lookup&, const Lookup&) = default;
};

// The hover text of a cell: text 44 for a field, none otherwise.
Result<Lookup> lookup(const memory::MemoriaJogo& image, u32 cell);

// Publishes the hover state: the same text again counts the dwell up to its
// limit; a new text starts the count at 1 when bit 0 of `delay` is set, at the
// limit (shown at once) otherwise.
Status publish(memory::MemoriaJogo& image, u32 text, u32 value, u32 delay);

}  // namespace ov_core::field_hover
