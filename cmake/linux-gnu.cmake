# Static Linux builds with Debian's GNU compiler for a processor of
# linux-architectures.txt (this one's too, by its full name), chosen by
# CPSTAMP_LINUX_ARCH: a cache variable, or the environment variable of that
# name that the linux preset passes on.
if(NOT CPSTAMP_LINUX_ARCH)
  set(CPSTAMP_LINUX_ARCH "$ENV{CPSTAMP_LINUX_ARCH}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux_architectures.cmake)
cpstamp_linux_architectures(cpstamp_linux_names)
if(NOT CPSTAMP_LINUX_ARCH IN_LIST cpstamp_linux_names)
  string(REPLACE ";" ", " names "${cpstamp_linux_names}")
  message(FATAL_ERROR "CPSTAMP_LINUX_ARCH is \"${CPSTAMP_LINUX_ARCH}\": set it to one of "
    "${names}, as in: CPSTAMP_LINUX_ARCH=armhf cmake --preset linux")
endif()
# Kept, so that a later run of CMake (and each try_compile) builds for the
# same processor without the environment variable.
set(CPSTAMP_LINUX_ARCH "${CPSTAMP_LINUX_ARCH}" CACHE STRING "Processor of the static Linux build")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CPSTAMP_LINUX_ARCH)

set(CMAKE_SYSTEM_NAME Linux)
# The list's name, which also names the archive (cpstamp-VERSION-linux-NAME).
set(CMAKE_SYSTEM_PROCESSOR ${CPSTAMP_LINUX_ARCH})
set(CPSTAMP_LINUX_TRIPLET ${CPSTAMP_LINUX_${CPSTAMP_LINUX_ARCH}_TRIPLET})
set(CPSTAMP_LINUX_DEBIAN_ARCH ${CPSTAMP_LINUX_${CPSTAMP_LINUX_ARCH}_DEBIAN})

set(CMAKE_CXX_COMPILER ${CPSTAMP_LINUX_TRIPLET}-g++)

# Debian keeps each cross compiler's libraries and headers under /usr/TRIPLET.
set(CMAKE_FIND_ROOT_PATH /usr/${CPSTAMP_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
