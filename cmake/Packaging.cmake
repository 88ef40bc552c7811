# Installed: the program, its manual page in English and in Russian, its
# copyright file and its changelog.
# make install and make deb take these; nothing else is installed. Both
# build the program first; installing builds nothing more.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(GNUInstallDirs)
install(TARGETS accrue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Installed stripped as Debian strips a program: no symbols, no debugging
# sections, no compilers' .comment; the build tree's keeps them for the
# debugger.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment
  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/accrue\"
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/documents/accrue.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/documents/accrue.ru.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1 RENAME accrue.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/documents/copyright ${CMAKE_BINARY_DIR}/documents/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright file, in Debian's machine-readable format, from LICENSE:
# its holders from the copyright line, the terms that follow as the
# licence's text (each line indented, an empty one written as " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
file(READ LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the terms")
endif()
set(copyright_holders "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" licence_terms "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " licence_terms " ${licence_terms}")
file(CONFIGURE OUTPUT documents/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: accrue

Files: *
Copyright: @copyright_holders@
License: Expat

License: Expat
@licence_terms@
")
# The manual pages and the changelog, compressed as Debian ships them:
# gzip -9n, with neither the name nor the time in the header, so that the
# same text gives the same bytes. The program depends on them, since
# installing builds nothing.
set(compressed_documents)
foreach(document accrue.1 accrue.ru.1 changelog)
  set(copy ${CMAKE_BINARY_DIR}/documents/${document})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/${document} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS docs/${document} VERBATIM)
  list(APPEND compressed_documents ${copy}.gz)
endforeach()
add_custom_target(installed_documents DEPENDS ${compressed_documents})
add_dependencies(accrue installed_documents)

# The Debian package (make deb): accrue_X.Y.Z_ARCH.deb, installing under
# /usr, its library dependencies computed from the program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "accrue maintainers <accrue@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen calculator of repeated interest accrual")
set(CPACK_PACKAGE_DESCRIPTION
    "accrue asks for an amount, a rate in per cent and a count, adds
amount x rate / 100 to the amount that many times in 80-bit extended
precision, and shows the sum with two decimals. It draws an 80 x 25
colour text screen on the terminal, whose texts are Russian; its messages
are in Russian under a Russian locale and in English under any other.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
