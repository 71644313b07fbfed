// The install folder as the legacy game names it: the events mapping every
// mission or menu session of the application and of the tools is created
// with (the engine takes 4 to 244 bytes, handed over unchanged). One home
// for the application's build setting and for `ovtool live`.
#pragma once

namespace ov_bridge {

inline constexpr const char* kEventsMapping = "C:\\OSTVAR";

}  // namespace ov_bridge
