# The static libraries of the Windows build's built-in engine: libarchive
# (with liblzma, libbz2 and zlib) and libzip, as scripts/windows-deps.sh builds
# them from Debian's source packages into BUNDOR_WINDOWS_DEPS.
set(BUNDOR_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
    "Where the Windows build finds libarchive, liblzma and libzip")
list(APPEND CMAKE_FIND_ROOT_PATH ${BUNDOR_WINDOWS_DEPS})

set(bundor_windows_libraries)
foreach(library archive zip lzma bz2 z)
  find_library(BUNDOR_WIN_${library} NAMES lib${library}.a)
  if(NOT BUNDOR_WIN_${library})
    message(FATAL_ERROR "lib${library}.a is missing for the Windows build: "
            "run scripts/windows-deps.sh (zlib: libz-mingw-w64-dev)")
  endif()
  list(APPEND bundor_windows_libraries ${BUNDOR_WIN_${library}})
endforeach()
find_path(BUNDOR_WIN_INCLUDE NAMES archive.h zip.h)
target_include_directories(bundor_archivers SYSTEM PUBLIC
                           ${BUNDOR_WIN_INCLUDE})
# The libraries are static: their headers must not ask for DLL imports
# (libzip's zipconf.h says so itself).
target_compile_definitions(bundor_archivers PUBLIC LIBARCHIVE_STATIC)
target_link_libraries(bundor_archivers PUBLIC ${bundor_windows_libraries}
                      advapi32)
