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

# tunevane_area_target(out area): the library target of an area, "services/spotify" giving
# tunevane_services_spotify.
function(tunevane_area_target out area)
  string(REPLACE "/" "_" flat "${area}")
  set(${out} tunevane_${flat} PARENT_SCOPE)
endfunction()

# tunevane_add_area(name dep...): the static library tunevane_<name> from src/<name>,
# linked to tunevane_<dep> for each dep. src/app/main.cpp is the program's own.
# Each area and the areas it names are also recorded, as "name=dep,dep", in the global
# property TUNEVANE_AREA_DEPENDENCIES, for the check that src/ includes only what they name.
function(tunevane_add_area name)
  string(REPLACE ";" "," named "${ARGN}")
  tunevane_area_target(target ${name})
  set_property(GLOBAL APPEND PROPERTY TUNEVANE_AREA_DEPENDENCIES "${name}=${named}")
  tunevane_collect_sources(sources src/${name})
  list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
  if(NOT sources)
    # A folder with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    foreach(dep IN LISTS ARGN)
      tunevane_area_target(dep_target ${dep})
      target_link_libraries(${target} INTERFACE ${dep_target})
    endforeach()
    return()
  endif()
  add_library(${target} STATIC ${sources})
  # A full build (every test preset starts from one) compiles each area's sources in
  # batches: the headers they share are read once a batch, not once a file.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TUNEVANE_UNITY_BUILD})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(dep IN LISTS ARGN)
    tunevane_area_target(dep_target ${dep})
    target_link_libraries(${target} PUBLIC ${dep_target})
  endforeach()
endfunction()
