# What `cmake --install` gives and `cpack` packs, in two components:
#
#   module   what an integrator deploys into the host: the module, its
#            installation defaults (qelfpf.ini) and its message file
#            (English and Russian texts)
#   testkit  what tests the module without the real host and printer: the
#            printer emulator, the reference host qelhost, the host
#            libraries, the host's dialog settings (gui.ini) and the example
#            templates and scenarios
#
# On Windows everything lies in one folder, as beside a host's program; the
# emulator is registered with register-fprnemu.cmd. On Linux qelhost goes into
# bin/, the libraries into lib/qel/ (the emulator's COM server named by the
# driver's CLSID in lib/qel/com/, where the module's driver creation looks)
# and the data files into share/qel/; qelhost finds them from where it lies.
if(WIN32)
  set(QEL_INSTALL_BIN .)
  set(QEL_INSTALL_LIB .)
  set(QEL_INSTALL_DATA .)
else()
  set(QEL_INSTALL_BIN bin)
  set(QEL_INSTALL_LIB lib/qel)
  set(QEL_INSTALL_DATA share/qel)
  # From lib/qel/ the libraries find each other beside themselves ($ORIGIN),
  # qelhost finds them from bin/.
  set_target_properties(qelhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${QEL_INSTALL_LIB}")
endif()

# qel_install_binaries(<component> <targets...>): the programs and shared
# libraries themselves; import libraries (Windows) are nobody's to deploy.
function(qel_install_binaries component)
  install(TARGETS ${ARGN}
          RUNTIME DESTINATION ${QEL_INSTALL_LIB} COMPONENT ${component}
          LIBRARY DESTINATION ${QEL_INSTALL_LIB} COMPONENT ${component}
          ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
endfunction()

file(GLOB QEL_INSTALL_MESSAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/messages/*.qnf)
file(GLOB QEL_INSTALL_TEMPLATES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/qelhost/templates/*.tpl)
file(GLOB QEL_INSTALL_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/qelhost/scenarios/*.json)

qel_install_binaries(module qelfpf)
if(TARGET qelfpf_qt)
  # The settings dialog's Qt views, loaded from beside the module.
  qel_install_binaries(module qelfpf_qt)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/module/settings/qelfpf.ini DESTINATION ${QEL_INSTALL_LIB} COMPONENT module)
install(FILES ${QEL_INSTALL_MESSAGES} DESTINATION ${QEL_INSTALL_DATA}/inf COMPONENT module)

qel_install_binaries(testkit fprnemu qeldblib qelxlib)
install(TARGETS qelhost RUNTIME DESTINATION ${QEL_INSTALL_BIN} COMPONENT testkit
        ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/emulator/fprnemu.ini DESTINATION ${QEL_INSTALL_LIB} COMPONENT testkit)
if(WIN32)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/emulator/register-fprnemu.cmd DESTINATION ${QEL_INSTALL_LIB}
          COMPONENT testkit)
else()
  # The symlink the build made, installed as a symlink.
  install(FILES "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/com/{E4795281-3564-11D4-8E97-0080C87C930A}.so"
          DESTINATION ${QEL_INSTALL_LIB}/com COMPONENT testkit)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/host/qelxlib/inf/gui.ini DESTINATION ${QEL_INSTALL_DATA}/inf COMPONENT testkit)
install(FILES ${QEL_INSTALL_TEMPLATES} DESTINATION ${QEL_INSTALL_DATA}/templates COMPONENT testkit)
install(FILES ${QEL_INSTALL_SCENARIOS} DESTINATION ${QEL_INSTALL_DATA}/scenarios COMPONENT testkit)

# Packages: the Windows kit as one ZIP (both components, one folder), Linux
# as one .deb installed under the prefix the build was configured with, so
# that the emulator's installed place compiled into the module is where the
# package puts it.
get_directory_property(QEL_MODULE_MAKER DIRECTORY ${CMAKE_SOURCE_DIR}/module/version DEFINITION QEL_MODULE_MAKER)
set(CPACK_PACKAGE_NAME qelfpf)
set(CPACK_PACKAGE_VENDOR "${QEL_MODULE_MAKER}")
set(CPACK_PACKAGE_CONTACT "${QEL_MODULE_MAKER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fiscal printer module of a POS host, with a printer emulator and a reference host")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded by name, so no library dependency names them: Qt's offscreen
  # platform and the receipt font of qelhost's tape pictures.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
endif()
include(CPack)
