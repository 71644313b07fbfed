# Project-wide warning set, applied to our own targets through ov_warnings().
add_library(ov_warnings INTERFACE)
target_compile_options(ov_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough)
if(OV_WERROR)
  target_compile_options(ov_warnings INTERFACE -Werror)
endif()
# g++'s flow-based "maybe uninitialized" gives false reports at -O3 through
# std::variant and std::optional moves, and "restrict" ones inside std::string
# concatenation; clang's own checks stay on.
target_compile_options(ov_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-restrict>)
