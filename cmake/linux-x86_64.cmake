# Linux on x86_64, with Debian's g++ for it (native on amd64).
set(CPSTAMP_LINUX_PROCESSOR x86_64)
set(CPSTAMP_LINUX_TRIPLET x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
