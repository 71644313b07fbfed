# The demo's resources among the build's (OV_BUILD_RESOURCES, Ostvar/resources/)
# and what `cmake --install BUILD --prefix PREFIX` puts under the prefix: the
# programs in bin/, the engine library and its C header, the demo's resources
# in share/ostvar (Ostvar/resources/ installs the others), the desktop entry
# and its icon.

# The demo: the test kit's synthetic CD as `scripts/run` imports it, written
# into demo/cd of the build folder, and the demo's resources: a resources
# folder of their own whose player/ holds the import manifest of that CD (and
# its bundled file). The application takes them for a data folder that holds
# the demo's import. Written again whenever ovtool changes; not in the
# sanitizer and fuzzing builds.
if(TARGET ovtool AND NOT OV_SANITIZE AND NOT OV_FUZZ)
  set(OV_DEMO_MANIFEST ${OV_BUILD_RESOURCES}/demo/player/import-manifest.json)
  add_custom_command(
    OUTPUT ${OV_DEMO_MANIFEST}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/demo/cd ${OV_BUILD_RESOURCES}/demo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/demo
    COMMAND sh -c "\"$0\" mkcd \"$1\" --demo --import \"$2\" > \"$3\"" $<TARGET_FILE:ovtool>
            ${CMAKE_BINARY_DIR}/demo/cd ${OV_BUILD_RESOURCES}/demo/player ${CMAKE_BINARY_DIR}/demo/cd-files.txt
    DEPENDS ovtool
    COMMENT "Writing the demo's synthetic CD (demo/cd) and its import manifest (share/ostvar/demo)"
    VERBATIM)
  add_custom_target(ostvar_demo ALL DEPENDS ${OV_DEMO_MANIFEST})
endif()

foreach(program ostvar ostvar-preview ovtool)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS ostvar_engine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/ov-ffi/include/ostvar_engine.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The resources folder always exists once installed: the programs take it
# for theirs.
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/ostvar)
install(DIRECTORY ${OV_BUILD_RESOURCES}/demo DESTINATION ${CMAKE_INSTALL_DATADIR}/ostvar OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/Ostvar/desktop/ostvar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/Ostvar/desktop/ostvar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
