include(GNUInstallDirs)

# The stand-ins PKUNZIP and PKZIP are kelpra's helpers, not commands of their
# own: they live off the common PATH, so that they shadow no program of the
# sysop's named pkunzip or pkzip. A run puts this directory first on its PATH
# (the units, the cron line) and names it at line 6 of the configuration.
set(KELPRA_HELPER_DIR lib/kelpra CACHE STRING
    "Directory of the stand-ins pkunzip and pkzip, relative to the prefix")

function(kelpra_install_program program destination)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${destination})
    # A stripped install (the package, cmake --install --strip) also drops the
    # compiler's notes, as Debian's own stripping does.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${program}\")
    endif()")
  endif()
endfunction()

foreach(program kelpra kelpra-list)
  kelpra_install_program(${program} ${CMAKE_INSTALL_BINDIR})
endforeach()
foreach(program pkunzip pkzip)
  kelpra_install_program(${program} ${KELPRA_HELPER_DIR})
endforeach()

# Debian wants man pages, its changelog and any larger document compressed
# with gzip -9n (no name
# and no time stamp in the header, so a rebuild gives the same bytes). Every
# page in doc/ is taken into the section its name ends in (kelpra.1 into man1,
# kelpra.cfg.5 into man5), so a page added there needs no change here.
function(kelpra_gzip source output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${directory}/${plain}
    COMMAND gzip -9nf ${directory}/${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()

file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.[1-9])
set(compressed_docs)
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" section ${name})
  kelpra_gzip(${page} ${CMAKE_BINARY_DIR}/man/man${section}/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/man${section}/${name}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND compressed_docs ${CMAKE_BINARY_DIR}/man/man${section}/${name}.gz)
endforeach()
kelpra_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog
            ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
list(APPEND compressed_docs ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
kelpra_gzip(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/packaging/README.md.gz)
list(APPEND compressed_docs ${CMAKE_BINARY_DIR}/packaging/README.md.gz)
add_custom_target(compressed-docs ALL DEPENDS ${compressed_docs})

install(FILES ${CMAKE_BINARY_DIR}/packaging/README.md.gz packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kelpra)
# The example board, the systemd units and the cron.d file: examples only, so
# nothing is enabled or scheduled by installing the package.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS PATTERN ".keep" EXCLUDE)

set(KELPRA_MAINTAINER "KELPRA developers <kelpra@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kelpra)
set(CPACK_PACKAGE_VENDOR "KELPRA")
set(CPACK_PACKAGE_CONTACT "${KELPRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELPRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upload processing for a bulletin-board file area")
set(CPACK_PACKAGE_DESCRIPTION
    "KELPRA takes the ZIP archives that users upload into a bulletin-board
system's incoming directory, checks each for a FILE_ID.DIZ description,
appends an entry with the description to the board's file list, dates the
archive and moves it into the upload directory, or without a description
into a failed directory for the sysop. It runs from cron, a systemd timer or
a systemd path unit on each upload.
.
The package also holds kelpra-list, which lists the members of ARC, PAK,
LZH, ZIP, ZOO and ARJ archives as KELPRA reads them, and, in /usr/lib/kelpra,
stand-ins for the DOS programs PKUNZIP and PKZIP that KELPRA runs, with an
example board and example systemd and cron.d files.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps computes the library dependencies from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
