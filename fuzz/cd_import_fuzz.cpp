// Drives the readers of the player's CD: the ISO 9660 walk (sector layouts,
// directory records, paths), the cue sheet's image name and the import
// manifest. The first byte picks the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "Ostvar/import/verified_import.hpp"
#include "media/cue_sheet.hpp"
#include "media/iso9660.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  namespace iso = ov_media::iso9660;
  switch (data[0] % 3) {
    case 0: {
      auto image = iso::Image::open(iso::over(input));
      if (!image) return 0;
      auto root = image->directory(image->root());
      if (root) {
        // One level down each entry, and its bytes.
        for (const auto& [name, entry] : **root) {
          if (entry.directory) {
            (void)image->directory(entry.extent);
          } else {
            (void)image->extent(entry.extent);
          }
        }
      }
      (void)image->file("INSTALHD/TEXTES.TXT");
      (void)image->file("a/b/c/d");
      return 0;
    }
    case 1:
      (void)ov_media::cue_sheet::image_name(text);
      return 0;
    default:
      (void)ostvar::import::parse_manifest(text);
      return 0;
  }
}
