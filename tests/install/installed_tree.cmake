# The installed tree: `cmake --install BUILD --prefix PREFIX` into a fresh
# prefix holds the programs, the engine library and its header, the
# resources, the desktop entry and its icon; the installed programs run from
# there (the engine library found beside them) without a display and without
# an environment variable naming their resources.
#
# cmake -DBUILD=DIR -DDEMO_CD=DIR -P installed_tree.cmake
set(prefix ${BUILD}/Testing/installed-tree)
file(REMOVE_RECURSE ${prefix})

function(fail what)
  message(FATAL_ERROR "installed tree: ${what}")
endfunction()

# run(NAME EXPECTED_STATUS ARGS...): runs an installed program as a player's
# shell would, with no display and nothing pointing at the build; its output
# in NAME_out and NAME_err.
function(run name status)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            --unset=OSTVAR_RESOURCES --unset=LD_LIBRARY_PATH ${ARGN}
    RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got STREQUAL status)
    fail("${ARGN} ended with ${got}, not ${status}: ${out}${err}")
  endif()
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE installed
                OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT installed EQUAL 0)
  fail("cmake --install failed: ${log}")
endif()

include(GNUInstallDirs)
set(expected
    bin/ostvar bin/ovtool ${CMAKE_INSTALL_LIBDIR}/libostvar_engine.so include/ostvar_engine.h
    share/ostvar/demo/player/import-manifest.json share/ostvar/preview/engine.py share/ostvar/Python/bin/python3
    share/applications/ostvar.desktop
    share/icons/hicolor/scalable/apps/ostvar.svg)
if(EXISTS ${BUILD}/Ostvar/windows/ostvar-preview)
  list(APPEND expected bin/ostvar-preview)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${prefix}/${file})
    fail("${file} is not installed")
  endif()
endforeach()
file(READ ${prefix}/share/applications/ostvar.desktop entry)
foreach(line "Type=Application" "Exec=ostvar" "Icon=ostvar")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at LESS 0)
    fail("the desktop entry lacks ${line}")
  endif()
endforeach()

run(version 0 ${prefix}/bin/ostvar --version)
if(NOT version_out MATCHES "^ostvar [0-9]+\\.[0-9]+\\.[0-9]+ \\(commit [0-9a-z]+\\)\n$")
  fail("ostvar --version printed: ${version_out}")
endif()
run(help 0 ${prefix}/bin/ostvar --help)
# The player's part in Portuguese, then the modes of the tests by their options.
if(NOT help_out MATCHES "uso: ostvar" OR NOT help_out MATCHES "--import-only CD +importa o CD sem abrir janela"
   OR NOT help_out MATCHES "Para relatar um problema" OR NOT help_out MATCHES "--play ")
  fail("ostvar --help printed: ${help_out}")
endif()
run(headless 1 ${prefix}/bin/ostvar)
if(NOT headless_err MATCHES "^ostvar: não há tela onde abrir a janela")
  fail("ostvar without a display said: ${headless_err}")
endif()
run(ovtool 0 ${prefix}/bin/ovtool version)

# The demo imported as scripts/run imports it, then again with no variable:
# the installed program finds the demo's manifest in its own share/ostvar
# (without it there, the same import fails, though the build has one).
set(data ${prefix}/data)
run(first 0 ${CMAKE_COMMAND} -E env OSTVAR_RESOURCES=${prefix}/share/ostvar/demo ${prefix}/bin/ostvar --import-only
    ${DEMO_CD} --data-dir ${data})
run(again 0 ${prefix}/bin/ostvar --import-only ${DEMO_CD} --data-dir ${data})
if(NOT again_out MATCHES "\"ready\":true")
  fail("the second import printed: ${again_out}")
endif()
file(REMOVE_RECURSE ${prefix}/share/ostvar/demo)
run(elsewhere 1 ${prefix}/bin/ostvar --import-only ${DEMO_CD} --data-dir ${data})

file(REMOVE_RECURSE ${prefix})
