# `make package`: a Debian package of what cmake/Install.cmake installs, under /usr. The runtime
# dependencies are read off the programs by dpkg-shlibdeps, so they follow the Qt and C++ libraries
# the build actually linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Pellmoor Tool")
set(CPACK_PACKAGE_CONTACT "Tarnwick <dev@tarnwick.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair Shift-JIS text files of the PC-network era")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tarnwick repairs the Japanese text files of the PC-network era: Shift-JIS
(code page 932) files that today's tools show wrongly. It does three batch
jobs:
 - the WRD file fix rewrites every @LOCATE(x,y) of WRD display scripts into
   @LOCATE(y;x), for files whose characters land at transposed positions in
   CMPLAY 3.30 and earlier;
 - the line-break change makes every line of TXT, DOC and HED files end in
   CR LF;
 - header file creation copies every supplementary description of
   NIFTY-Serve session logs into a file of its own.

Files are never converted to Unicode. A rewritten file keeps a backup, and
if anything fails while it is rewritten, it keeps its old contents.

The package holds the desktop program tarnwick (Qt 6) and the batch front
end tarnwick-cli, which runs the same jobs from a terminal.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET tarnwick)
  # Qt finds its platform plugins at run time, so dpkg-shlibdeps cannot see that the window needs
  # one; the windows are laid out for the IPA fonts, and Qt's own words come from its translations.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")

include(CPack)
