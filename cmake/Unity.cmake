# Unity builds: each target below compiles its sources in batches, one
# translation unit per batch, which saves parsing the same headers again for
# every file. Files' internal helpers then share a translation unit with their
# batch neighbours, so they must not clash (a test file keeps everything after
# its includes in a namespace named after the file). Turn OV_UNITY off to
# compile every file on its own (quicker rebuilds while editing one file).
option(OV_UNITY "Compile the engine, the tools, the tests and the benchmarks as unity builds" OFF)
set(OV_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")
set(OV_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test files per unity batch (0: one batch per test binary)")

# ov_unity(target [BATCH_SIZE n])
function(ov_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH_SIZE" "")
  if(NOT DEFINED arg_BATCH_SIZE)
    set(arg_BATCH_SIZE ${OV_UNITY_BATCH_SIZE})
  endif()
  if(OV_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${arg_BATCH_SIZE})
  endif()
endfunction()

# ov_test_binary(target): a test binary's own sources, in test batches and,
# in the optimised builds, with little optimisation: -Og with g++, -O0 with
# clang (whose -Og is -O1). The code under test comes from the libraries,
# which keep their optimisation; the tests' bodies gain little from more, and
# their big batches of assertions compile in about three quarters of the time
# at -Og than at -O1 (g++), and in about half at -O0 than at -O1 with the
# sanitizers (clang).
#
# In the sanitizer build the tests' own sources are not instrumented (see
# ov_test_tooling).
function(ov_test_binary target)
  ov_unity(${target} BATCH_SIZE ${OV_TEST_UNITY_BATCH_SIZE})
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<CXX_COMPILER_ID:GNU>>:-Og>
    $<$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<NOT:$<CXX_COMPILER_ID:GNU>>>:-O0>)
  ov_test_tooling(${target})
endfunction()

# ov_test_tooling(target): code that serves the tests rather than being under
# test (the tests' own sources, their fixtures, the synthetic CD writer) is
# not instrumented in the sanitizer build, nor traced for the fuzzers
# (fuzz/CMakeLists.txt). The sanitizers watch the code under test (the
# engine, the C interface, the bridge, the readers of outside files and the
# application's Qt-free parts, all in the other libraries), and every
# allocation, the tests' included, still comes with the sanitizer's guards.
# The tests' big batches of assertions then compile in a little over half
# the time.
function(ov_test_tooling target)
  set_target_properties(${target} PROPERTIES OV_TEST_TOOLING ON)
  target_compile_options(${target} PRIVATE $<$<OR:$<BOOL:${OV_SANITIZE}>,$<BOOL:${OV_FUZZ}>>:-fno-sanitize=all>)
endfunction()

# ov_test_optimised(target): -O1 for a test binary whose own code does much
# of the work (it parses every frame's report, or drives the live game's loop
# through its fixtures): at -O0 under the sanitizers it runs about twice as
# long, more than its quicker build saves.
function(ov_test_optimised target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
endfunction()
