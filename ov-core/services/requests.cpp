#include "services/requests.hpp"

#include "data/text.hpp"
#include "services/sound_library.hpp"
#include "state/memory_map.hpp"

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
  return unported("TextGetMessage with the text table pointer 0x5099a4 = 0 (texts not loaded)", kTextLookupSite);
}

Result<u32> sound(memory::MemoriaJogo& image, u32 site, u32 flag, const std::array<u32, 4>& registers, u32 volume_flag,
                  u32 volume) {
  const u32 shown_volume = (volume_flag & 1) != 0 ? volume : 0;
  if (image.runtime()) {
    event(image, event_kind::kSound, site,
          {flag, registers[0], registers[1], registers[2], registers[3], volume_flag, shown_volume});
    if (image.runtime()->input.capture_sounds) return registers[0];
  }
  // The volume stays with the host; the library never sees it.
  return sound_library::request(image, flag, registers);
}

}  // namespace ov_core::player
