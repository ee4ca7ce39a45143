# The Debian package of the two programs: `cpack -G DEB` in a build directory.
# The programs, their manual pages, and the README and the example BBS as
# documentation, installed under /usr.

install(FILES README.md DESTINATION share/doc/torvanek-veskar)
install(DIRECTORY examples/ DESTINATION share/doc/torvanek-veskar/examples
        USE_SOURCE_PERMISSIONS
        PATTERN make-users.sh EXCLUDE
        PATTERN .gitattributes EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torvanek-veskar)
set(CPACK_PACKAGE_VERSION 1.0.0)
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
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Statically linked programs need no library at all; otherwise let
# dpkg-shlibdeps find what they link against.
if(STATIC_PROGRAMS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
