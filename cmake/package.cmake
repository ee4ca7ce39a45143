# What is installed besides the programs, and the Debian package of it all:
# `cpack -G DEB` in a build directory (scripts/check-package.sh builds and
# checks it). Under the prefix: the manual pages gzipped as Debian keeps them,
# and in share/doc/torvanek-veskar a short README of the installed files, the
# copyright, the changelog and the example BBS with the script that wrote its
# player files.

set(DOC_DIR share/doc/torvanek-veskar)
find_program(GZIP gzip REQUIRED)

# compressed(SOURCE NAME): SOURCE (from the source tree) gzipped into the
# build tree's packaging/NAME.gz, with -9n (no file name or time stamp inside,
# so that the same text always gives the same bytes). Its path goes to
# ${NAME}_GZ.
set(PACKAGING_FILES)
function(compressed source name)
  set(plain ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${plain}
    COMMAND ${GZIP} -9nf ${plain}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  set(PACKAGING_FILES ${PACKAGING_FILES} ${plain}.gz PARENT_SCOPE)
  set(${name}_GZ ${plain}.gz PARENT_SCOPE)
endfunction()

compressed(limiter/torvanek.1 torvanek.1)
compressed(limiter/torvanek.cfg.5 torvanek.cfg.5)
compressed(converter/veskar.1 veskar.1)
compressed(cmake/changelog changelog)
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_FILES})

install(FILES ${torvanek.1_GZ} ${veskar.1_GZ} DESTINATION share/man/man1)
install(FILES ${torvanek.cfg.5_GZ} DESTINATION share/man/man5)
install(FILES cmake/README.installed DESTINATION ${DOC_DIR} RENAME README)
install(FILES cmake/copyright ${changelog_GZ} DESTINATION ${DOC_DIR})
install(FILES cmake/lintian-overrides DESTINATION share/lintian/overrides RENAME torvanek-veskar)
install(DIRECTORY examples/ DESTINATION ${DOC_DIR}/examples
        USE_SOURCE_PERMISSIONS
        PATTERN .gitattributes EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvanek-veskar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "BBS tools maintainers <maintainers@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game limiter and drop-file converter for BBS door games")
set(CPACK_PACKAGE_DESCRIPTION
    "torvanek keeps a caller of a dial-up BBS to one of several copies of a\n\
multi-player door game: it refuses a caller who already plays in another\n\
copy, with a notice sent over the caller's serial line. veskar writes the\n\
game's drop file DOORFILE.SR from the BBS's door information file\n\
SFDOORS.DAT. Both run from the BBS's door script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture is the toolchain file's (cmake/toolchain-ARCH.cmake); a
# build without one is for this machine, whose architecture dpkg gives.
if(DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DEBIAN_ARCHITECTURE})
endif()
# Tools for a BBS's modem lines: Debian's section for communication programs.
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_STRIP_PROGRAM ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/strip.cmake)
# Statically linked programs need no library at all; otherwise let
# dpkg-shlibdeps find what they link against.
if(STATIC_PROGRAMS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
