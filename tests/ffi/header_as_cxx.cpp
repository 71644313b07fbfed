// The interface's header as a C++ translation unit sees it, first and alone:
// its layout checks run as static_assert here and as _Static_assert in C.
#include "ostvar_engine.h"

static_assert(sizeof(OvHostInput) == 48);
static_assert(sizeof(OvRenderResult) == 304);
