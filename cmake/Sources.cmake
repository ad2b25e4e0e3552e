# Source lists by folder. Platform-bound files carry a suffix: *_posix.cpp files build
# everywhere but Windows, *_win32.cpp files only on Windows.
function(tunevane_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  if(WIN32)
    list(FILTER result EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER result EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tunevane_add_area(name dep...): the static library tunevane_<name> from src/<name>,
# linked to tunevane_<dep> for each dep. src/run/main.cpp is the program's own.
# Each area and the areas it names are also recorded, as "name=dep,dep", in the global
# property TUNEVANE_AREA_DEPENDENCIES, for the check that src/ includes only what they name.
function(tunevane_add_area name)
  string(REPLACE ";" "," named "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY TUNEVANE_AREA_DEPENDENCIES "${name}=${named}")
  tunevane_collect_sources(sources src/${name})
  list(FILTER sources EXCLUDE REGEX "/src/run/main\\.cpp$")
  if(NOT sources)
    # A folder with headers only so far.
    add_library(tunevane_${name} INTERFACE)
    target_include_directories(tunevane_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    foreach(dep IN LISTS ARGN)
      target_link_libraries(tunevane_${name} INTERFACE tunevane_${dep})
    endforeach()
    return()
  endif()
  add_library(tunevane_${name} STATIC ${sources})
  target_include_directories(tunevane_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(dep IN LISTS ARGN)
    target_link_libraries(tunevane_${name} PUBLIC tunevane_${dep})
  endforeach()
endfunction()
