#include "frontend/host_files.hpp"

namespace ov_core::host_files {

Result<bool> NoFiles::open(ByteView, ByteView) { return unported("MenuInit target opens no file", kOpenSite); }

Result<Bytes> NoFiles::read(u32) { return unported("MenuInit target opens no file", kOpenSite); }

Result<Bytes> cstring(const MemoriaJogo& image, u32 address, u32 bound) {
  Bytes out;
  for (u32 i = 0; i < bound; ++i) {
    OV_ASSIGN(const u8 b, image.u8(address + i));
    if (b == 0) return out;
    out.push_back(b);
  }
  return unported("shell unterminated original string", address);
}

}  // namespace ov_core::host_files
