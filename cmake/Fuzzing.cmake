# Instrumentation for the libFuzzer build (preset "fuzz"): every product library gets
# coverage feedback and AddressSanitizer + UndefinedBehaviorSanitizer; the fuzz targets
# add libFuzzer's own main (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (libFuzzer); configure with the fuzz preset")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  # std::expected from GCC 12's library needs conditionally trivial special members,
  # which clang has only from version 16 on.
  message(FATAL_ERROR "The fuzz targets need clang 16 or later (Debian: clang-16)")
endif()
# Clang 16 implements what GCC 12's <expected> needs but still announces the older
# concepts level, which hides std::expected: announce the level it does implement.
add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -O1
                    # Bounds checks in the standard containers and string views.
                    -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
