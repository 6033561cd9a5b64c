# Installing: the binary, its man page (made from the table of options and the registry of
# settings by make_man_page), the
# desktop entry with its icons, and the documentation, into the GNU standard places.
include(GNUInstallDirs)

option(KAVRA_INSTALL_LICENSE "Install LICENSE with the documentation" ON)

set(KAVRA_MAN_PAGE ${PROJECT_BINARY_DIR}/kavra.6)
add_custom_command(
  OUTPUT ${KAVRA_MAN_PAGE}
  COMMAND make_man_page ${PROJECT_SOURCE_DIR}/doc/kavra.6.in ${KAVRA_MAN_PAGE}
  DEPENDS make_man_page ${PROJECT_SOURCE_DIR}/doc/kavra.6.in
  COMMENT "Writing the man page from the table of options and settings"
  VERBATIM)
add_custom_target(kavra_man_page ALL DEPENDS ${KAVRA_MAN_PAGE})

install(TARGETS kavra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KAVRA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/kavra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/icons/kavra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/icons/kavra.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KAVRA_INSTALL_LICENSE)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
