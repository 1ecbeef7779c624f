# What `cmake --install` puts where a Debian user looks for it, and the .deb `cpack -G DEB` makes
# of it: the packer in bin, the stubs it packs behind (the Windows installer and uninstaller, and
# the POSIX build's) in lib/trawlix, the manual page in share/man/man1.
set(stub_dir lib/trawlix)
install(TARGETS setup uninstall RUNTIME DESTINATION ${stub_dir})
install(FILES ${TRAWLIX_WINDOWS_PROGRAMS_DIR}/setup.exe ${TRAWLIX_WINDOWS_PROGRAMS_DIR}/uninstall.exe
  DESTINATION ${stub_dir})

set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_dir}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${doc_dir}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
add_custom_target(package_doc ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${doc_dir}/changelog.gz
  DESTINATION share/doc/trawlix-tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trawlix-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes self-extracting Trawlix installers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "trawlix-pack packs the files of a Trawlix release behind the installer stub,\n\
and lists, checks and unpacks such installers. The package holds the packer,\n\
the Windows installer and uninstaller stubs and the POSIX build's.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trawlix developers <developers@trawlix.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages, found from the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
