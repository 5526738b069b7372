# What `cmake --install` puts under the prefix, and the Debian package of it
# (cpack -G DEB; scripts/package.sh): the eight programs in bin/, their
# manual pages in share/man/man1/, the README, the example configuration and
# the systemd unit in share/doc/zabu/.
include(GNUInstallDirs)

set(ZABU_PROGRAMS zabu zabuconf rigprep badgecnv badgebox badgeord zaburest entrysum)
set(zabu_built_programs "")
foreach(p ${ZABU_PROGRAMS})
    if(TARGET ${p})
        list(APPEND zabu_built_programs ${p})
        install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# Manual pages, compressed as Debian keeps them.
find_program(ZABU_GZIP gzip)
set(zabu_man_pages "")
foreach(p ${ZABU_PROGRAMS})
    set(src ${CMAKE_SOURCE_DIR}/man/${p}.1)
    if(ZABU_GZIP)
        set(page ${CMAKE_BINARY_DIR}/man/${p}.1.gz)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
            COMMAND ${ZABU_GZIP} -9nc ${src} > ${page}
            DEPENDS ${src} VERBATIM)
    else()
        set(page ${src})
    endif()
    list(APPEND zabu_man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${zabu_man_pages})
install(FILES ${zabu_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Every program and its manual page, as scripts/demo.sh builds them.
add_custom_target(programs DEPENDS ${zabu_built_programs} man_pages)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES demo/ZABU.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The unit names the program where this install puts it: the prefix is
# known only when installing (cmake --install --prefix, the package's /usr).
install(CODE "
    set(ZABU_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples/zabu.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/zabu.service.in\" \"\${unit}\" @ONLY)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zabu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZABU developers <zabu@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "packet-radio communication tool and personal mailbox")
# The summary is the first line; each of these follows it, indented.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ZABU drives TNCs over serial lines, calls the station's home BBS on a
schedule, downloads and stores mail by the operator's rules, lets the
operator read and write in a Japanese text screen, forwards mail between
BBSs and answers other stations as a small mailbox. With the set-up
utility, a TNC initialiser, three icon tools and two log analysers.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library packages the programs were linked against (libc6,
# libncursesw6, libonig5, ...), with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY zabu)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
