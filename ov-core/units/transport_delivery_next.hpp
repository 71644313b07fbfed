// Transport and delivery of workers' loads: the resource shortcut the worker
// and delivery steps use on a bag, and a load dropped as sacks where its
// carrier stands.
#pragma once

#include <string_view>

#include "state/memory.hpp"
#include "util/bytes.hpp"
#include "util/result.hpp"

namespace ov_core::transport_delivery_next {

// Runs the bag routine `name` on the bag at `bag` for a resource entry: eax =
// the bag, edx = `value`, ecx = 2 (a resource), every other word 0. Returns
// the resulting eax: for "BagContient" the number of units of resource
// `value`, for "BagRetire" the value taken out or 0xFFFF.
Result<u32> bag(memory::MemoriaJogo& memory, std::string_view name, u32 bag, u32 value);

// Drops every unit of resource `kind` the unit carries as sacks on its cell
// ("SacDepot" for each).
Status unload_resource(memory::MemoriaJogo& memory, u16 unit, u8 kind);

}  // namespace ov_core::transport_delivery_next
