// Fuzz target for the PIE picture decoder: the input is a whole PIE file,
// decoded at the pitch of its own width into a buffer of its own size (up to
// 1,024 x 64 rows), and once more as a front-end picture of 800 x 600. Any
// input decodes or fails with an unported path or an access past the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "frontend/screen_pictures.hpp"

namespace {

void check(const ov_core::EngineError& e) {
  if (e.kind() != ov_core::EngineError::Kind::UnportedCallee &&
      e.kind() != ov_core::EngineError::Kind::UndeclaredAccess) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ov_core::ByteView file(data, size);
  if (size >= 7) {
    const std::uint32_t width = static_cast<std::uint32_t>(data[3] | (data[4] << 8));
    const std::uint32_t height = static_cast<std::uint32_t>(data[5] | (data[6] << 8)) % 65;
    // Wider than a native row is refused before decoding: no buffer for it.
    std::vector<std::uint8_t> out(width <= 1024 ? static_cast<std::size_t>(width) * height : 0);
    if (const auto r = ov_core::screen_pictures::pie(file, out, width); !r) check(r.error());
  }
  // The picture of one input is the storage the next decodes into.
  static ov_core::Bytes storage;
  auto picture = ov_core::screen_pictures::decode_shell_file(file, storage);
  if (!picture) {
    check(picture.error());
  } else if (picture->size() != ov_core::screen_pictures::kPictureBytes) {
    std::abort();
  } else {
    storage = std::move(*picture);
  }
  return 0;
}
