/*
 * Turns text, sound and structure-voice calls into host events and library calls. Whether the
 * image has a runtime, and what its input captures, decides if a request stops at the host or goes
 * on. voice_over sends two sounds in a fixed order, a release and then a play, and the table at
 * the end exposes it by name.
 */
#include "services/requests.hpp"

#include "data/text.hpp"
#include "services/sound_library.hpp"
#include "state/memory_map.hpp"
#include "state/structure_record.hpp"

namespace ov_core::player {

Result<u32> text(memory::MemoriaJogo& image, u32 number, u32 site) {
  // The loaded table answers, and nothing is logged.
  OV_ASSIGN(const u32 table, image.u32(memory_map::kTextTablePointer));
  if (table != 0) return ov_core::text::get(image, number);
  // A host that captures texts is told which text was asked for.
  if (image.runtime() && image.runtime()->input.capture_texts) {
    event(image, event_kind::kText, site, {number & 0xFFFF});
    return u32{0};
  }
  return ov_core::text::not_loaded();
}

Result<u32> sound(memory::MemoriaJogo& image, u32 site, u32 flag, const std::array<u32, 4>& registers, u32 volume_flag,
                  u32 volume) {
  const u32 shown_volume = (volume_flag & 1) != 0 ? volume : 0;
  if (image.runtime()) {
    event(image, event_kind::kSound, site,
          {flag, registers[0], registers[1], registers[2], registers[3], volume_flag, shown_volume});
    // A captured request ends here with its first register unchanged, so the library's bookkeeping
    // sees nothing of it.
    if (image.runtime()->input.capture_sounds) return registers[0];
  }
  // The volume stays with the host; the library never sees it.
  return sound_library::request(image, flag, registers);
}

namespace {

constexpr u32 kVoiceKind = 65;
constexpr u32 kVoiceVolume = 256;
// Sound words for variants 0 to 6, indexed directly by the variant number.
constexpr std::array<u32, 7> kVoiceVariants = {0x00000000, 0x00010300, 0x00020000, 0x00010000,
                                               0x00010100, 0x00020100, 0x00020200};

}  // namespace

Result<state::Registers> voice_over(memory::MemoriaJogo& m, const state::Registers& regs) {
  state::Registers r = regs;
  const u32 index = r.eax & 0xFFFFu;
  if (index >= memory_map::kStructureSlots) return unported("VoixOffAsk structure", kVoiceOverAddress);
  OV_ASSIGN(const u32 record, memory_map::structure_record(index));
  const u32 handle = record + structure::kSound.offset;
  // A failed release ends the call before the new voice is asked for.
  OV_TRY(sound(m, kVoiceOverStop, 0, {handle, r.ecx, 0, (r.ebx & 0xFFFFFF00u) | (r.edx & 0xFFu)}, 0, 0));
  const u32 variant = r.ecx & 0xFFFFu;
  // Variant 1 gives 0x10300 from the table; variant 7, past its end, gives 7 * 256 = 0x700.
  const u32 v = variant >= kVoiceVariants.size() ? variant * 256u : kVoiceVariants[variant];
  OV_ASSIGN(const u32 answer, sound(m, kVoiceOverPlay, 1, {kVoiceKind, v, handle, r.edx & 0xFFu}, 1, kVoiceVolume));
  // The registers change only now, because both requests above still read the player byte in edx.
  r.eax = answer;
  r.edx = handle;
  r.ecx = v;
  return r;
}

namespace {

constexpr frame::RegisterRow kRows[] = {
    {"VoixOffAsk", voice_over},
};

}  // namespace

std::span<const frame::RegisterRow> register_routines() { return kRows; }

}  // namespace ov_core::player
