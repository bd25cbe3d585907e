# The Debian packages: lcdtext for the appliance, lcdtext-sim for any machine (see
# CMakeLists.txt beside this file), one per component, from one source, lcdtext.

# The Debian changelog, with this version and maintainer, compressed as the manual pages are;
# each package carries it, with its lintian overrides.
configure_file(changelog.in changelog @ONLY)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9n < ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})
foreach(package IN ITEMS "lcdtext|appliance|${CMAKE_INSTALL_DOCDIR}"
                         "lcdtext-sim|sim|${LCDTEXT_SIM_DOCDIR}")
  string(REPLACE "|" ";" package ${package})
  list(GET package 0 name)
  list(GET package 1 component)
  list(GET package 2 docdir)
  install(FILES ${changelog_gz} DESTINATION ${docdir} COMPONENT ${component})
  install(FILES debian/${name}.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${name} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL appliance sim)
set(CPACK_PACKAGE_NAME lcdtext)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LCDTEXT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LCDTEXT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE lcdtext)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The first line of each description is the package's synopsis. CPack prepends a summary
# of the project's own to every package's description unless it is CPack's default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_APPLIANCE_PACKAGE_NAME lcdtext)
set(CPACK_DEBIAN_APPLIANCE_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_APPLIANCE_DESCRIPTION "text feed driver for a parallel-port character panel
lcdtext reads lines of text on standard input and shows them on a 2x20
HD44780-type character panel wired to the PC parallel port at 0x378: nine
screens of two rows, switched, locked and cleared by the feed. A systemd
service keeps it running on the pipe /run/lcdtext.feed, to which members
of group lcd write; another, disabled until the administrator enables it,
writes the host name, the time and the Ethernet link into that pipe. The
package keeps the kernel's parallel-port driver off the port.
.
miiprobe tells whether an Ethernet interface has a link by reading its
PHY's MII registers, for scripts: exit status 0 for a link, 1 for none.
.
This package is for the machine with the panel. To try lcdtext anywhere
else, install lcdtext-sim.")
# The status feed reads the interface's address with ip; without it, it shows no address.
set(CPACK_DEBIAN_APPLIANCE_PACKAGE_RECOMMENDS iproute2)
set(CPACK_DEBIAN_APPLIANCE_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)

set(CPACK_DEBIAN_SIM_PACKAGE_NAME lcdtext-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_SIM_DESCRIPTION "emulated character panel that runs lcdtext without hardware
lcdtext-sim runs lcdtext, unchanged, on an emulated PC parallel port and
HD44780 panel of 2x20 characters, with a text feed on standard input: it
shows the panel live in a terminal, prints the screen, the write cycles or
the port accesses, and draws the panel as SVG or its signals as a VCD
waveform.
.
It brings its own copy of lcdtext and needs no hardware, no privilege and
nothing of the appliance's package lcdtext: no service, no group, and the
kernel's parallel-port driver stays as it is.")

# The Debian architecture of the machine the build is for, from its multiarch folder: amd64
# for the host's build, i386 for the target's (cmake/i386.toolchain.cmake).
execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
# dpkg-shlibdeps reads what each ELF file needs (the C library alone), with the lowest version
# that has every symbol used. For the i386 build it finds the C library of the i386
# architecture (libc6:i386, which .ci/install-deps adds) before the 32-bit copy that an amd64
# system keeps in /lib32 (libc6-i386): so the packages depend on libc6, as an i386 system
# has it, and not on libc6-i386, which exists on amd64 systems only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

# Two builds of one commit give the same packages, byte for byte, whoever makes them, where,
# under what umask and in what time zone: every date is the sources' own
# (CPackProjectConfig.cmake); the folders are 0755 whatever the umask (StagedFolderModes.cmake;
# the files' modes are the install rules' own); the .deb's own headers name root as the owner
# of its members, mode 0644 (DebArchiveHeaders.cmake); and the programs' build IDs do not
# depend on the build's folders (-ffile-prefix-map, in CMakeLists.txt at the top).
set(CPACK_LCDTEXT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_LCDTEXT_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/CPackProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/StagedFolderModes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/DebArchiveHeaders.cmake)

include(CPack)
