// Any bytes as one of the small text and table files that come with the
// stages (the first byte chooses which): a projectile or a lasting effect
// description planted into the busy stage, EVENTS.INI looked up as the
// message boxes look it up, or COULEUR.MAP with MONSTRE.INI checked as
// start-up checks them. Each is taken or refused with its reason, never a
// crash; a planting refused or rolled back leaves the stage as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "data/game_files.hpp"
#include "mission/play_start.hpp"
#include "services/message_boxes.hpp"
#include "testkit/stage_busy.hpp"

namespace {

ov_core::memory::MemoriaJogo& stage() {
  static ov_core::memory::MemoriaJogo image = [] {
    auto made = ov_test::synthetic_stage_busy_image();
    if (!made) std::abort();
    return std::move(*made);
  }();
  return image;
}

// Plants inside a transaction that is rolled back: the stage is unchanged.
template <class Plant>
void planted(Plant plant, std::string_view text) {
  ov_core::memory::MemoriaJogo& image = stage();
  image.begin();
  (void)plant(image, text);
  image.rollback();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const ov_core::ByteView bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      planted(ov_core::play_start::plant, text);
      break;
    case 1:
      planted(ov_core::play_start::plant_effects, text);
      break;
    case 2:
      // The lookups of a message: its movie name and its text.
      for (const std::uint16_t number : {std::uint16_t{7}, std::uint16_t{401}, std::uint16_t{1000}}) {
        const std::string key = ov_core::message_boxes::message_key(number);
        (void)ov_core::message_boxes::profile_value(bytes, "EVENEMENT", key);
        const auto value = ov_core::message_boxes::profile_value(bytes, "TEXTE", key);
        if (value && value->size() > bytes.size()) std::abort();
      }
      break;
    default: {
      // COULEUR.MAP from the first bytes (as many as the second byte says, in
      // units of 4), MONSTRE.INI from the rest.
      ov_core::game_files::Files files;
      const std::size_t split = bytes.empty() ? 0 : std::min<std::size_t>(bytes.size() - 1, 4u * bytes[0]);
      const ov_core::ByteView rest = bytes.empty() ? bytes : bytes.subspan(1);
      files.files[ov_core::game_files::kCouleurMap].assign(rest.begin(),
                                                           rest.begin() + static_cast<std::ptrdiff_t>(split));
      files.files[ov_core::game_files::kMonstreIni].assign(rest.begin() + static_cast<std::ptrdiff_t>(split),
                                                           rest.end());
      (void)files.check("DIR");
      break;
    }
  }
  return 0;
}
