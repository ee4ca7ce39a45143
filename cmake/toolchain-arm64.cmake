# Builds for arm64: 64-bit ARM, as on a Raspberry Pi 3, 4 or 5 with a 64-bit
# OS (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake; from amd64
# with g++-aarch64-linux-gnu).
set(DEBIAN_ARCHITECTURE arm64)
set(TRIPLET aarch64-linux-gnu)
set(SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-toolchain.cmake)
