# Project-wide warning set, applied to our own targets through ov_warnings().
add_library(ov_warnings INTERFACE)
target_compile_options(ov_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough)
if(OV_WERROR)
  target_compile_options(ov_warnings INTERFACE -Werror)
endif()
# g++ 12's flow-based diagnostics ("maybe uninitialized", "restrict",
# "array bounds", "string operation overflow") give false reports at -O3 through
# inlined standard containers; clang's checks and the sanitizer build stay on.
target_compile_options(ov_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
