# The Debian package (make deb): CPack's DEB generator packs the very files
# the install rules above install, under /usr, so the package and
# `make install` cannot drift apart. deb_staging.cmake then gives the staged
# tree the shape Debian asks for before it is packed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# tavin_<version>-<release>_<architecture>.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Depends: from the shared libraries the binary links, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(TAVIN_DEB_MAINTAINER "The Tavin developers <tavin@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVIN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive model of a tiny text disk and its file system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tavin holds a very small disk in memory: 112 sectors of 16 characters, a
16-entry directory and 48 clusters of two sectors, every structure plain
readable text. DOS-style commands typed at its prompt create, copy, rename,
delete and undelete files, so that one can watch, byte by byte, how files
are laid out on the disk. Disks are kept between runs as text image files.
For lessons, tavin --map draws the whole disk of an image, tavin --trace
shows what each command changed, and tavin --exercise prints an exercise
with its answers.")

# What deb_staging.cmake needs to know (CPack passes on CPACK_ variables only).
set(CPACK_TAVIN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TAVIN_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TAVIN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TAVIN_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TAVIN_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
include(CPack)
