# Builds for amd64: 64-bit x86 PCs (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-amd64.cmake;
# from another architecture with g++-x86-64-linux-gnu).
set(DEBIAN_ARCHITECTURE amd64)
set(TRIPLET x86_64-linux-gnu)
set(SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-toolchain.cmake)
