# Run as a test (cmake -DROOT=<source folder> -P this file): fails when code under src/,
# tests/, fuzz/ or bench/ uses std::latch, std::barrier, a semaphore or a free atomic wait.
# The MinGW build's C++ library (no futex) waits for those on a shared condition variable
# without checking again under its mutex, so a wake-up can be lost and the waiter blocks
# for good. CountdownLatch (mutex and condition variable) does the same work safely.
# (std::atomic's own wait() cannot be told apart from other waits by a pattern.)
file(GLOB_RECURSE sources "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/tests/*.h"
     "${ROOT}/tests/*.cpp" "${ROOT}/fuzz/*.cpp" "${ROOT}/bench/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX
       "<(latch|barrier|semaphore)>|std::(latch|barrier|counting_semaphore|binary_semaphore|atomic_wait|atomic_notify)")
  list(FILTER lines EXCLUDE REGEX "^[ \t]*//")
  if(lines)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    string(APPEND found "  ${name}: ${lines}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "Use CountdownLatch (src/core/countdown_latch.h) instead of:\n${found}")
endif()
