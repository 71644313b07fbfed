/*
 * Refuses open and read with an error, rather than the false that means no such file.
 */
#include "frontend/host_files.hpp"

namespace ov_core::host_files {

Result<bool> NoFiles::open(ByteView, ByteView) { return unported("MenuInit target opens no file", kOpenSite); }

Result<Bytes> NoFiles::read(u32) { return unported("MenuInit target opens no file", kOpenSite); }

}  // namespace ov_core::host_files
