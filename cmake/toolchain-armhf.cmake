# Builds for armhf: 32-bit ARMv7 with hardware floating point, as on a
# Raspberry Pi 2 or later with a 32-bit OS (not the ARMv6 Pi 1 and Pi Zero)
# (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake; from amd64 with
# g++-arm-linux-gnueabihf).
set(DEBIAN_ARCHITECTURE armhf)
set(TRIPLET arm-linux-gnueabihf)
set(SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-toolchain.cmake)
