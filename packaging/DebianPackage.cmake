# The Debian package: one package, lcdtext, with both programs, the emulator and the service.

# The Debian changelog, with this version, compressed as the manual pages are.
configure_file(changelog.in changelog @ONLY)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9n < ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME lcdtext)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lcdtext)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "lcdtext maintainers <maintainers@lcdtext.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text feed driver for a parallel-port character panel")
# CPack puts the summary first, as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "lcdtext reads lines of text on standard input and shows them on a 2x20
HD44780-type character panel wired to the PC parallel port at 0x378: nine
screens of two rows, switched, locked and cleared by the feed. A systemd
service keeps it running on the pipe /run/lcdtext.feed, to which members
of group lcd write.
.
miiprobe tells whether an Ethernet interface has a link by reading its
PHY's MII registers, for scripts: exit status 0 for a link, 1 for none.
.
lcdtext-sim runs lcdtext on an emulated panel, with no hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian architecture of the machine the build is for, from its multiarch folder: amd64
# for the host's build, i386 for the target's (cmake/i386.toolchain.cmake).
execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
# dpkg-shlibdeps reads what each ELF file needs (the C library alone), with the lowest version
# that has every symbol used. For the i386 build it finds the C library of the i386
# architecture (libc6:i386, which .ci/install-deps adds) before the 32-bit copy that an amd64
# system keeps in /lib32 (libc6-i386): so the package depends on libc6, as an i386 system
# has it, and not on libc6-i386, which exists on amd64 systems only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

include(CPack)
