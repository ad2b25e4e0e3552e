# Third-party libraries, all from Debian's packages (see scripts/install-deps.sh).
add_library(tunevane_deps INTERFACE)
# JSON alone, for the code below the platform layer.
add_library(tunevane_json INTERFACE)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # nlohmann-json is header-only: give the cross compiler a copy of just those headers,
  # never the host's whole /usr/include.
  set(_json_dir "${CMAKE_BINARY_DIR}/deps/include")
  file(COPY /usr/include/nlohmann DESTINATION "${_json_dir}")
  target_include_directories(tunevane_json SYSTEM INTERFACE "${_json_dir}")
  # winhttp.dll is not linked: the HTTP code loads it from the system folder at first use.
else()
  find_package(nlohmann_json 3 REQUIRED CONFIG)
  find_package(CURL REQUIRED)
  find_package(Threads REQUIRED)
  target_link_libraries(tunevane_json INTERFACE nlohmann_json::nlohmann_json)
  target_link_libraries(tunevane_deps INTERFACE CURL::libcurl Threads::Threads)
endif()
