# Installed: the program, its manual page in English and in Russian, its
# copyright file and its changelog.
# make install and the Debian package (debian/rules) take these; nothing
# else is installed. Both build the program first; installing builds
# nothing more.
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
