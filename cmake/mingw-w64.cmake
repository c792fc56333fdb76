# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads),
# used both to build Qt for Windows (scripts/qt-windows.sh) and the project:
#   cmake -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DCMAKE_PREFIX_PATH=$(scripts/qt-windows.sh --prefix)
# Only read when named on the command line; the Linux build never sees it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RZ8_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix flavour: std::thread and friends need winpthreads.
set(CMAKE_C_COMPILER ${RZ8_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RZ8_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RZ8_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the target's tree and the
# prefixes given (the Windows Qt); programs such as ninja or perl from Linux.
set(CMAKE_FIND_ROOT_PATH /usr/${RZ8_MINGW_TRIPLE})
if(CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
  list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Linux Qt of the same version runs moc, uic and rcc for the Windows one.
set(QT_HOST_PATH /usr CACHE PATH "Qt install holding the host tools")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
  "CMake package folder of the host Qt")
