# What `make install` puts where: both programs, their manual pages, the bash completion, and for
# the desktop program its menu entry, AppStream metainfo and icons. Every destination is relative
# to the prefix, so `cmake --install --prefix` and DESTDIR move the whole tree.
include(GNUInstallDirs)

set(TARNWICK_DIST ${CMAKE_SOURCE_DIR}/dist)
set(TARNWICK_APPSTREAM_ID invalid.tarnwick.Tarnwick)
# Directories a package creates must not depend on the umask of whoever builds it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TARNWICK_DIST}/completion/tarnwick-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages go out compressed, as Debian wants them; -n keeps the name and time out of the
# gzip header, so the same page always gives the same bytes.
set(pages tarnwick-cli)
if(TARGET tarnwick)
  list(APPEND pages tarnwick)
endif()
set(compressedPages)
foreach(page IN LISTS pages)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${TARNWICK_DIST}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${page}.1
    DEPENDS ${TARNWICK_DIST}/man/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND compressedPages ${out})
endforeach()
add_custom_target(manpages ALL DEPENDS ${compressedPages})
install(FILES ${compressedPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence, in the machine-readable form Debian reads it in, and the package's changelog,
# compressed the same way as the manual pages. Debian names the directory after the package.
set(TARNWICK_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E copy ${TARNWICK_DIST}/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog.Debian
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/doc/changelog.Debian
  DEPENDS ${TARNWICK_DIST}/debian/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${TARNWICK_DIST}/debian/copyright ${changelog} DESTINATION ${TARNWICK_DOCDIR})
install(FILES ${TARNWICK_DIST}/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarnwick)

if(TARGET tarnwick)
  install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TARNWICK_DIST}/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TARNWICK_DIST}/${TARNWICK_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The theme icons are the program's own 16- and 32-pixel pictures, each pixel enlarged to a
  # square: size, source picture, factor.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(iconSizes 16 16 1  32 32 1  48 16 3  64 32 2  128 32 4  256 32 8)
  set(icons)
  while(iconSizes)
    list(POP_FRONT iconSizes size source factor)
    set(out ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/tarnwick.png)
    set(xpm ${CMAKE_SOURCE_DIR}/ui/resources/tarnwick${source}.xpm)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps
      COMMAND Python3::Interpreter ${TARNWICK_DIST}/icons/xpm-to-png.py ${xpm} ${factor} ${out}
      DEPENDS ${xpm} ${TARNWICK_DIST}/icons/xpm-to-png.py
      COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND icons ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endwhile()
  add_custom_target(icons ALL DEPENDS ${icons})
endif()

# Checks of what gets installed. The validators run where they are installed (scripts/install-deps
# brings them); a missing one is not a failure of the project.
set(distTests dist.install)
set(installedKind cli)
if(TARGET tarnwick)
  set(installedKind gui)
endif()
add_test(NAME dist.install
  COMMAND ${TARNWICK_DIST}/tests/install-test.sh ${CMAKE_BINARY_DIR} ${installedKind})
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(TARGET tarnwick AND DESKTOP_FILE_VALIDATE)
  add_test(NAME dist.desktop-entry COMMAND ${TARNWICK_DIST}/tests/validate.sh
    ${DESKTOP_FILE_VALIDATE} ${TARNWICK_DIST}/tarnwick.desktop)
  list(APPEND distTests dist.desktop-entry)
endif()
if(TARGET tarnwick AND APPSTREAMCLI)
  add_test(NAME dist.metainfo COMMAND ${TARNWICK_DIST}/tests/validate.sh
    ${APPSTREAMCLI} validate --no-net ${TARNWICK_DIST}/${TARNWICK_APPSTREAM_ID}.metainfo.xml)
  list(APPEND distTests dist.metainfo)
endif()
if(EXISTS /usr/share/bash-completion/bash_completion)
  add_test(NAME dist.completion COMMAND bash ${TARNWICK_DIST}/tests/completion-test.sh
    /usr/share/bash-completion/bash_completion ${TARNWICK_DIST}/completion/tarnwick-cli)
  list(APPEND distTests dist.completion)
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(DPKG_DEB dpkg-deb)
if(DPKG_SHLIBDEPS AND DPKG_DEB)
  add_test(NAME dist.package
    COMMAND ${TARNWICK_DIST}/tests/package-test.sh ${CMAKE_BINARY_DIR} ${installedKind})
  list(APPEND distTests dist.package)
  set_tests_properties(dist.package PROPERTIES RESOURCE_LOCK build-install)
  # lintian checks the .deb as the Debian archive does; the package test fails on any error or
  # warning it reports, where it is installed (scripts/install-deps brings it).
  find_program(LINTIAN lintian)
  if(LINTIAN)
    set_tests_properties(dist.package PROPERTIES ENVIRONMENT "TARNWICK_LINTIAN=${LINTIAN}")
  endif()
endif()
set_tests_properties(${distTests} PROPERTIES LABELS dist)
# Installing writes install_manifest.txt into the build directory.
set_tests_properties(dist.install PROPERTIES RESOURCE_LOCK build-install)
