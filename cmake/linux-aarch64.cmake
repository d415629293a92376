# Linux on 64-bit ARM, with Debian's g++-aarch64-linux-gnu.
set(CPSTAMP_LINUX_PROCESSOR aarch64)
set(CPSTAMP_LINUX_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
