# Unity builds: each target below compiles its sources in batches, one
# translation unit per batch, which saves parsing the same headers again for
# every file. Files' internal helpers then share a translation unit with their
# batch neighbours, so they must not clash. Turn OV_UNITY off to compile every
# file on its own (quicker rebuilds while editing one file).
option(OV_UNITY "Compile the engine, the tools and the benchmarks as unity builds" OFF)
set(OV_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")

function(ov_unity target)
  if(OV_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${OV_UNITY_BATCH_SIZE})
  endif()
endfunction()
