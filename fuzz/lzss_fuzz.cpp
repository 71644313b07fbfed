// Fuzz target for the LZSS picture decoder: the input is the compressed
// stream, put into the front-end envelope ("LZSS", header, "FORM", length)
// and decoded into an 800 x 600 picture on the decoder's own memory image.
// Any stream decodes or fails with a truncated match or a write past the
// picture. The picture of one input is the storage the next decodes into.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "frontend/screen_pictures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ov_core::Bytes file;
  static ov_core::Bytes storage;
  file.assign({'L', 'Z', 'S', 'S'});
  file.resize(780, 0);
  file.insert(file.end(), {'F', 'O', 'R', 'M'});
  ov_core::le::append_u32(file, static_cast<std::uint32_t>(size));
  file.insert(file.end(), data, data + size);
  auto picture = ov_core::screen_pictures::decode_shell_file(file, storage);
  if (!picture) {
    const auto kind = picture.error().kind();
    if (kind != ov_core::EngineError::Kind::UnportedCallee && kind != ov_core::EngineError::Kind::UndeclaredAccess) {
      std::abort();
    }
  } else if (picture->size() != ov_core::screen_pictures::kPictureBytes) {
    std::abort();
  } else {
    storage = std::move(*picture);
  }
  return 0;
}
