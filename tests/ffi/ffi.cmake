# The engine interface's tests beyond its C++ test binary (test_ffi, which
# links the interface with its test hooks): the exported symbols of
# libostvar_engine.so, and a host written in C, linked to the library and its
# header alone, playing a stage to the same frame digests as `ovtool step`.
add_executable(play_stage ${CMAKE_CURRENT_LIST_DIR}/play_stage.c ${CMAKE_CURRENT_LIST_DIR}/host_support.c)
set_target_properties(play_stage PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(play_stage PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow $<$<BOOL:${OV_WERROR}>:-Werror>)
target_link_libraries(play_stage PRIVATE ostvar_engine)
# Under the sanitizers the C++ part of their runtime, which the library's
# checks call, comes with the program: it is linked by the C++ driver.
if(OV_SANITIZE OR OV_FUZZ)
  set_target_properties(play_stage PROPERTIES LINKER_LANGUAGE CXX)
endif()

# The header compiles as C++ too, with nothing else included before it.
add_library(ostvar_engine_header_cxx OBJECT ${CMAKE_CURRENT_LIST_DIR}/header_as_cxx.cpp)
target_link_libraries(ostvar_engine_header_cxx PRIVATE ov_warnings)
target_include_directories(ostvar_engine_header_cxx PRIVATE ${CMAKE_SOURCE_DIR}/ov-ffi/include)

add_test(NAME ffi_exported_symbols
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/exported_symbols.sh $<TARGET_FILE:ostvar_engine>)
add_test(NAME ffi_play_stage_in_c
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/play_stage.sh $<TARGET_FILE:ovtool> $<TARGET_FILE:play_stage>)

# The game booted through the interface: a C host that starts the legacy
# main menu from the legacy files of the front end's CD, walks the front end
# into a mission, pauses, continues after a victory into the next stage and
# drives the options screen over the main and the pause menu.
add_executable(shell_walk ${CMAKE_CURRENT_LIST_DIR}/shell_walk.c ${CMAKE_CURRENT_LIST_DIR}/host_support.c)
set_target_properties(shell_walk PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(shell_walk PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow $<$<BOOL:${OV_WERROR}>:-Werror>)
target_link_libraries(shell_walk PRIVATE ostvar_engine)
if(OV_SANITIZE OR OV_FUZZ)
  set_target_properties(shell_walk PROPERTIES LINKER_LANGUAGE CXX)
endif()
add_test(NAME ffi_shell_walk_in_c
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/shell_walk.sh $<TARGET_FILE:ovtool> $<TARGET_FILE:shell_walk> 2)

# A second C host: a campaign from the legacy files, the victory continued
# into the next mission with a difficulty, pictures and event movies.
add_executable(play_mission ${CMAKE_CURRENT_LIST_DIR}/play_mission.c ${CMAKE_CURRENT_LIST_DIR}/host_support.c)
set_target_properties(play_mission PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(play_mission PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow
                                            $<$<BOOL:${OV_WERROR}>:-Werror>)
target_link_libraries(play_mission PRIVATE ostvar_engine)
if(OV_SANITIZE OR OV_FUZZ)
  set_target_properties(play_mission PROPERTIES LINKER_LANGUAGE CXX)
endif()
add_test(NAME ffi_play_mission_in_c
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/play_mission.sh $<TARGET_FILE:ovtool> $<TARGET_FILE:play_mission> 0)
