#include "units/transport_delivery_next.hpp"

#include "units/chain_bags.hpp"

namespace ov_core::transport_delivery_next {

Result<u32> bag(memory::MemoriaJogo& memory, std::string_view name, u32 bag, u32 value) {
  state::Registers r;
  r.eax = bag;
  r.edx = value;
  r.ecx = chain_bags::code::kResource;
  OV_ASSIGN(const state::Registers out, chain_bags::body(memory, name, r));
  return out.eax;
}

}  // namespace ov_core::transport_delivery_next
