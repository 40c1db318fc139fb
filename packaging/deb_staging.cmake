# Run by CPack on the staged tree of the Debian package, before it is packed:
# the changes Debian asks for that `make install` does not make.
#  - the manual compressed with gzip -9n (no name, no time: the same bytes on
#    every build);
#  - LICENSE as usr/share/doc/tavin/copyright, in Debian's machine-readable
#    form, and no second copy of it beside;
#  - usr/share/doc/tavin/changelog.Debian.gz;
#  - the binary without its .comment and .note sections (CPack's strip keeps
#    them);
#  - lintian's overrides, each with its reason (packaging/lintian-overrides).
# It also stops the build when dpkg-shlibdeps is missing: CPack would
# otherwise pack the binary with no Depends line at all.
cmake_minimum_required(VERSION 3.25)

find_program(tavin_shlibdeps dpkg-shlibdeps)
if(NOT tavin_shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps not found: install dpkg-dev (make deps does), "
    "or the package would have no Depends line")
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_TAVIN_DOCDIR}")
set(man1 "${root}/${CPACK_TAVIN_MANDIR}/man1")
set(binary "${root}/${CPACK_TAVIN_BINDIR}/tavin")
foreach(staged "${doc}/LICENSE" "${man1}/tavin.1" "${binary}")
  if(NOT EXISTS "${staged}")
    message(FATAL_ERROR "${staged} is not in the staged package")
  endif()
endforeach()

# gzip -9n FILE: FILE.gz in its place, with the permissions of a plain file.
function(tavin_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

tavin_gzip("${man1}/tavin.1")

execute_process(COMMAND "${CPACK_TAVIN_STRIP}" --remove-section=.comment --remove-section=.note
  "${binary}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CPACK_TAVIN_STRIP} could not strip ${binary}")
endif()

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(CHMOD "${root}/share/lintian" "${root}/share/lintian/overrides" PERMISSIONS OWNER_READ
  OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file("${CPACK_TAVIN_SOURCE_DIR}/packaging/lintian-overrides"
  "${root}/share/lintian/overrides/tavin" COPYONLY NO_SOURCE_PERMISSIONS)

# The copyright file: the holder from LICENSE's Copyright line, and the text
# after it as the License paragraph (Debian calls the MIT licence Expat).
file(STRINGS "${doc}/LICENSE" license_lines)
set(holder "")
set(license "")
foreach(line IN LISTS license_lines)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    if(NOT license STREQUAL "")
      string(APPEND license "\n .")
    endif()
  else()
    string(APPEND license "\n ${line}")
  endif()
endforeach()
if(holder STREQUAL "" OR license STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" followed by its text")
endif()
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: tavin\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat${license}\n")
file(REMOVE "${doc}/LICENSE")

set(VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(UPSTREAM "${CPACK_PACKAGE_VERSION}")
set(MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
configure_file("${CPACK_TAVIN_SOURCE_DIR}/packaging/changelog.Debian" "${doc}/changelog.Debian"
  @ONLY NO_SOURCE_PERMISSIONS)
tavin_gzip("${doc}/changelog.Debian")

foreach(made "${doc}/copyright" "${root}/share/lintian/overrides/tavin")
  file(CHMOD "${made}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
