# The part that the toolchain files toolchain-ARCH.cmake share: a build for
# the Debian architecture DEBIAN_ARCHITECTURE with Debian's compilers for the
# GNU triplet TRIPLET (the cross compilers g++-TRIPLET, or the native ones on
# a machine of that architecture, which carry the same names). Libraries, and
# GoogleTest's CMake files, come from the multiarch directories of that
# triplet (/usr/lib/TRIPLET, where the foreign libgtest-dev puts them). The
# Debian package's architecture is DEBIAN_ARCHITECTURE (cmake/package.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SYSTEM_PROCESSOR})
set(CMAKE_C_COMPILER ${TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TRIPLET})
