# Cross build for Windows (x86_64) with the mingw-w64 compilers (Debian:
# g++-mingw-w64-x86-64). Programs are linked with the static runtime so
# that each .exe runs alone; tests run under Wine as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX thread model: GoogleTest needs std::mutex, which the win32
# model of this compiler version lacks; the static link includes the
# thread library, so the programs still need nothing but system DLLs.
set(BUNDOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BUNDOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BUNDOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BUNDOR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BUNDOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(BUNDOR_WINE NAMES wine64 wine)
if(BUNDOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BUNDOR_WINE})
endif()
