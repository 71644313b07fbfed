// The routine runner: five small legacy routines run on a world outside the
// frame loop with a register record in and out (the two random generators,
// a number to four digit bytes and back), each committed only on success.
#include <utility>

#include "state/memory_map.hpp"
#include "util/random.hpp"
#include "world/world.hpp"

namespace ov_core::world {

using memory::MemoriaJogo;

namespace {

// --- Runtime library rand --------------------------------------------------------
constexpr u32 kRandMultiplier = 1103515245;
constexpr u32 kRandIncrement = 12345;

// --- Digits ----------------------------------------------------------------------
constexpr u32 kDigitsDoneMarker = 10000;  // word 3 after digits to number

u32 rand_next(u32 seed) { return seed * kRandMultiplier + kRandIncrement; }

// Routine 3: n / 1000 at eax + 3, hundreds at + 2, tens at + 1, units at eax.
Status number_to_digits(MemoriaJogo& image, state::RunnerRegisters& r) {
  const u32 n = r.word3() & 0xFFFF;
  const u32 at = r.eax();
  OV_TRY(image.set_u8(at + 3, static_cast<u8>(n / 1000)));
  OV_TRY(image.set_u8(at + 2, static_cast<u8>((n % 1000) / 100)));
  OV_TRY(image.set_u8(at + 1, static_cast<u8>((n % 1000 % 100) / 10)));
  OV_TRY(image.set_u8(at, static_cast<u8>(n % 1000 % 100 % 10)));
  r.eax() = 0;
  r.word3() = 1;
  return {};
}

// Routine 4: the digits at word 3 summed into the u16 at eax.
Status digits_to_number(MemoriaJogo& image, state::RunnerRegisters& r) {
  const u32 destination = r.eax();
  const u32 source = r.word3();
  OV_TRY(image.read(destination, 2));
  OV_ASSIGN(const BcdDigits digits, BcdDigits::load(image, source));
  OV_TRY(image.set_u16(destination, BcdDigits::decode_aliasing(digits, source, destination)));
  r.word3() = kDigitsDoneMarker;
  return {};
}

}  // namespace

// --- Digits ----------------------------------------------------------------------

Result<BcdDigits> BcdDigits::load(const MemoriaJogo& image, u32 address) {
  BcdDigits d;
  for (u32 i = 0; i < 4; ++i) {
    OV_ASSIGN(d.digits[i], image.u8(address + i));
  }
  return d;
}

BcdDigits BcdDigits::encode(u16 number) {
  const u32 n = number;
  BcdDigits d;
  d.digits[0] = static_cast<u8>(n % 1000 % 100 % 10);
  d.digits[1] = static_cast<u8>((n % 1000 % 100) / 10);
  d.digits[2] = static_cast<u8>((n % 1000) / 100);
  d.digits[3] = static_cast<u8>(n / 1000);
  return d;
}

Status BcdDigits::project(MemoriaJogo& image, u32 address) const {
  OV_TRY(image.set_u8(address + 3, digits[3]));
  OV_TRY(image.set_u8(address + 2, digits[2]));
  OV_TRY(image.set_u8(address + 1, digits[1]));
  return image.set_u8(address, digits[0]);
}

u16 BcdDigits::decode_aliasing(const BcdDigits& d, u32 a, u32 b) {
  u32 v = 0;
  const auto low = [&v] { return v & 0xFF; };
  const auto high = [&v] { return (v >> 8) & 0xFF; };
  // The cleared destination word covers d0 when it starts at a or a - 1.
  v = (a == b || a == b + 1) ? 0u : d.digits[0];
  // Each later digit reads the word's low or high byte where the word covers it.
  const u32 d1 = a + 1 == b ? low() : a == b ? high() : d.digits[1];
  v = (v + 10 * d1) & 0xFFFF;
  const u32 d2 = a + 2 == b ? low() : a + 1 == b ? high() : d.digits[2];
  v = (v + 100 * d2) & 0xFFFF;
  const u32 d3 = a + 3 == b ? low() : a + 2 == b ? high() : d.digits[3];
  v = (v + 1000 * d3) & 0xFFFF;
  return static_cast<u16>(v);
}

// --- The runner --------------------------------------------------------------------

Result<state::RunnerRegisters> World::step(u8 routine, state::RunnerRegisters registers) {
  require_usable();
  // The routine runs on a projection whatever the world's mode: the
  // world itself stays untouched until the commit below.
  OV_ASSIGN(MemoriaJogo work, projection());

  // The routine.
  const auto with_seeds = [this](const state::GameState& seeds) -> Result<MemoriaJogo> {
    OV_ASSIGN(MemoriaJogo again, seeds.project(image_, shape_));
    again.set_rules(rules_);
    again.set_plain_rules(plain_rules_);
    again.set_order_queue(order_queue_);
    again.set_path_work(0);
    return again;
  };
  switch (routine) {
    case 0: {
      if (!state_.park_miller_seed) return fail(EngineError::undeclared_access(memory_map::kRandomSeed, 4));
      state::GameState seeds = state_;
      seeds.park_miller_seed = minimal_standard::next(*state_.park_miller_seed);
      registers.eax() = *seeds.park_miller_seed;
      OV_ASSIGN(work, with_seeds(seeds));
      break;
    }
    case 1:
    case 2: {
      OV_ASSIGN(const u32 getter, work.u32(memory_map::kThreadGetter));
      if (getter != memory_map::kThreadGetterValue)
        return fail(EngineError::unsupported_thread_getter(memory_map::kRandThreadGetterSite, getter));
      OV_ASSIGN(const u32 thread_data, work.u32(memory_map::kThreadDataPointer));
      const u32 seed_address = thread_data + state::kRandSeedOffset;
      if (seed_address == 0) {
        registers.eax() = 0;
        break;
      }
      if (!state_.rand_seed) return fail(EngineError::undeclared_access(seed_address, 4));
      state::GameState seeds = state_;
      seeds.rand_seed = rand_next(*state_.rand_seed);
      registers.eax() = (*seeds.rand_seed >> 16) & 0x7FFF;
      OV_ASSIGN(work, with_seeds(seeds));
      break;
    }
    case 3:
      OV_TRY(number_to_digits(work, registers));
      break;
    default:
      OV_TRY(digits_to_number(work, registers));
      break;
  }

  // Commit: the routine's image replaces the world's, in the world's mode.
  OV_ASSIGN(World next, replaced(std::move(work)));
  next.stage_start_.reset();
  *this = std::move(next);
  return registers;
}

}  // namespace ov_core::world
