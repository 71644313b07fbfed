// Any bytes as an INI file: parsing never fails, every look-up answers, and a
// DEGAT list either fills its 27 bytes or gives its error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/mission_ini.hpp"
#include "mission/type_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ov_core::mission_ini::MissionIni;
  const MissionIni ini = MissionIni::parse(ov_core::ByteView(data, size));

  // Every stored pair is found again under upper-case names.
  for (const auto& [key, value] : ini.entries()) {
    std::string section = key.first;
    for (char& c : section) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto found = ini.value(section, key.second);
    if (!found || *found != value) std::abort();
    (void)ini.integer(section, key.second, 0);
    if (ini.string(key.first, key.second, "", 8).size() > 7) std::abort();
  }
  (void)MissionIni::parse_integer(std::string_view(reinterpret_cast<const char*>(data), size));

  // The mines' damage list into a block of exactly 27 bytes.
  ov_core::memory::MemoriaJogo image;
  constexpr std::uint32_t kList = 0x40000000;
  if (!image.declare(kList, ov_core::Bytes(27, 0))) std::abort();
  (void)ov_core::type_tables::damage(image, ini, "MINE", kList);
  return 0;
}
