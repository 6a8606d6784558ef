# Checks that the sources of each library include only headers of their own
# folder and of the libraries they link, so that the folders stay the build
# graph: a header of a higher layer included below would compile (all
# libraries share the include root) without the build knowing of it.
#
#   cmake -DSOURCE_DIR=<root> -DLAYERS=<dir>=<allowed>,...|... -P this file
#
# Test sources and test helpers (*_test.cc, *_testing.h) may also include
# the shared test helpers in src/testing.
string(REPLACE "|" ";" layers "${LAYERS}")
set(failures "")
foreach(layer IN LISTS layers)
  string(REPLACE "=" ";" parts "${layer}")
  list(GET parts 0 dir)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB files "${SOURCE_DIR}/src/${dir}/*.h" "${SOURCE_DIR}/src/${dir}/*.cc")
  foreach(path IN LISTS files)
    set(allowed_here ${allowed})
    if(path MATCHES "(_test\\.cc|_testing\\.h)$")
      list(APPEND allowed_here testing)
    endif()
    file(STRINGS "${path}" includes REGEX "^#include \"[^\"]+/[^\"/]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)/[^\"/]+\".*" "\\1" folder
             "${line}")
      list(FIND allowed_here "${folder}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${path}")
        string(APPEND failures "${name}: ${line} is above its layer\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
