# Build for Linux with Debian's GNU compiler for another processor (or for
# this one by its full name), named by the toolchain file that includes this
# one: CPSTAMP_LINUX_PROCESSOR (x86_64, aarch64) and CPSTAMP_LINUX_TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CPSTAMP_LINUX_PROCESSOR})

set(CMAKE_CXX_COMPILER ${CPSTAMP_LINUX_TRIPLET}-g++)

# Debian keeps each cross compiler's libraries and headers under /usr/TRIPLET.
set(CMAKE_FIND_ROOT_PATH /usr/${CPSTAMP_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
