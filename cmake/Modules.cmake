# One static library per source folder, named skewer_<name>, with its dependencies spelled out, so
# that a folder builds and tests on its own and the layering stays visible in the build.

set(SKEWER_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports -Wrestrict, -Warray-bounds and -Wstringop-overflow falsely on optimised std::string concatenation
  # (GCC bugs 105329, 105651); the sanitizers check bounds for real.
  list(APPEND SKEWER_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
  # With ThreadSanitizer's instrumentation it also reports -Wmaybe-uninitialized falsely on the
  # destruction of nested std::optional (GCC bug 80635).
  if(SKEWER_TSAN)
    list(APPEND SKEWER_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()
if(SKEWER_WERROR)
  list(APPEND SKEWER_WARNINGS -Werror)
endif()
if(SKEWER_SANITIZE AND SKEWER_TSAN)
  message(FATAL_ERROR "SKEWER_SANITIZE and SKEWER_TSAN exclude each other: ThreadSanitizer runs alone")
endif()
if(SKEWER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SKEWER_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(skewer_apply_warnings target)
  target_compile_options(${target} PRIVATE ${SKEWER_WARNINGS})
endfunction()

# Precompiled headers keep the build quick on two cores: the standard library and nlohmann/json
# (which every wire record includes) are parsed once, and the tests' GoogleTest once more. Every
# library and test reuses one of two headers built with the same flags. The fuzz build instruments
# its libraries with flags of their own, so it goes without.
option(SKEWER_PCH "Use precompiled headers" ON)
set(SKEWER_PCH_HEADERS <algorithm> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <optional>
    <string> <string_view> <vector> <nlohmann/json.hpp>)
if(SKEWER_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/skewer_pch.cpp "")
  add_library(skewer_pch STATIC ${CMAKE_BINARY_DIR}/skewer_pch.cpp)
  target_link_libraries(skewer_pch PUBLIC nlohmann_json::nlohmann_json)
  target_precompile_headers(skewer_pch PRIVATE ${SKEWER_PCH_HEADERS})
  skewer_apply_warnings(skewer_pch)
endif()
if(SKEWER_PCH AND SKEWER_TESTS)
  file(WRITE ${CMAKE_BINARY_DIR}/skewer_test_pch.cpp "")
  add_library(skewer_test_pch STATIC ${CMAKE_BINARY_DIR}/skewer_test_pch.cpp)
  target_link_libraries(skewer_test_pch PUBLIC nlohmann_json::nlohmann_json GTest::gtest)
  target_precompile_headers(skewer_test_pch PRIVATE ${SKEWER_PCH_HEADERS} <gtest/gtest.h>)
  skewer_apply_warnings(skewer_test_pch)
endif()
function(skewer_use_pch target kind)
  if(SKEWER_PCH)
    target_precompile_headers(${target} REUSE_FROM ${kind})
  endif()
endfunction()

# skewer_module(<name> [DIR <dir>] [DEPS <targets...>])
#   Every .cpp under DIR (default: the current folder, not recursive) goes into skewer_<name>.
function(skewer_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose classes are all header-only, or still being written.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/skewer_${name}_empty.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/skewer_${name}_empty.cpp)
  endif()
  add_library(skewer_${name} STATIC ${sources})
  target_include_directories(skewer_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(skewer_${name} PUBLIC ${M_DEPS})
  skewer_apply_warnings(skewer_${name})
  skewer_use_pch(skewer_${name} skewer_pch)
endfunction()

# What every test runs with, attached to the tests themselves so that `ctest --test-dir build/<preset>`
# runs them as the test presets do: SDL's dummy audio driver and its software renderer (the
# machine may have no sound device, and the GL drivers under Xvfb keep allocations from modules they
# unload, which LeakSanitizer cannot attribute to a library), the sanitizers' options with the leak
# and race suppressions for system libraries, and the source folder for the assets.
set(SKEWER_TEST_ENVIRONMENT
  "SKEWER_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "SDL_AUDIODRIVER=dummy"
  "SDL_RENDER_DRIVER=software"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0")
set(SKEWER_TEST_TIMEOUT 300)

# skewer_test(<name> DEPS <targets...> [LABELS <labels...>] [WINDOW]): every .cpp of the current
# folder becomes one GoogleTest program test_<name>, registered with CTest test by test, each test
# carrying LABELS. WINDOW: the program opens real SDL windows under a virtual display; it gets the
# label `window` and the sanitizer defaults those need (tests/support/SanitizerOptions.cpp).
# Labels: `window`, `process` (runs the built programs), `postgres` (needs a PostgreSQL cluster,
# skips without), `slow` (seconds rather than milliseconds), `threads` (starts threads: what the
# tsan preset runs).
function(skewer_test name)
  cmake_parse_arguments(T "WINDOW" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()  # a test folder still being written
  endif()
  add_executable(test_${name} ${sources})
  # Every test program can build a headless app.
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} skewer_headless GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_WINDOW)
    target_link_libraries(test_${name} PRIVATE skewer_testsupport_window)
    list(APPEND T_LABELS window)
  endif()
  skewer_apply_warnings(test_${name})
  skewer_use_pch(test_${name} skewer_test_pch)
  set_property(TARGET test_${name} PROPERTY SKEWER_LABELS "${T_LABELS}")
  # The tests that skewer_test_group() takes apart are left out of the program's own list, which is
  # therefore made once the folder is read.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL skewer_discover_remaining_tests [[${name}]])")
endfunction()

# skewer_test_group(<name> FILTER <gtest filter> [LABELS <labels...>] [ENVIRONMENT <var=value...>]
#                   [PREFIX <prefix>] [COPY]):
#   registers the tests of test_<name> that FILTER selects ("Suite.*:Other.Test") with LABELS
#   added to the program's; they leave the program's own list unless COPY, which registers them
#   once more (with a PREFIX, in another ENVIRONMENT).
function(skewer_test_group name)
  cmake_parse_arguments(G "COPY" "FILTER;PREFIX" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT TARGET test_${name})
    return()
  endif()
  get_property(labels TARGET test_${name} PROPERTY SKEWER_LABELS)
  list(APPEND labels ${G_LABELS})
  if(NOT G_COPY)
    set_property(TARGET test_${name} APPEND PROPERTY SKEWER_GROUPS "${G_FILTER}")
  endif()
  set(prefix "")
  if(G_PREFIX)
    set(prefix TEST_PREFIX ${G_PREFIX})
  endif()
  _skewer_discover(${name} "${G_FILTER}" "${labels}" "${G_ENVIRONMENT}" ${prefix})
endfunction()

function(skewer_discover_remaining_tests name)
  get_property(labels TARGET test_${name} PROPERTY SKEWER_LABELS)
  get_property(groups TARGET test_${name} PROPERTY SKEWER_GROUPS)
  set(filter "")
  if(groups)
    list(JOIN groups ":" taken)
    set(filter "-${taken}")
  endif()
  _skewer_discover(${name} "${filter}" "${labels}" "")
endfunction()

function(_skewer_discover name filter labels environment)
  set(filter_args "")
  if(filter)
    set(filter_args TEST_FILTER "${filter}")
  endif()
  # Parameterised tests are named by their instance names, not by the printed values.
  # A list-valued property passes through four list expansions on its way into the test list
  # (gtest_discover_tests, the post-build command, the discovery script and its add_command), and
  # each drops a level of escaping: eight backslashes keep its semicolons.
  string(REPEAT "\\" 8 escape)
  set(all_environment ${SKEWER_TEST_ENVIRONMENT} ${environment})
  string(REPLACE ";" "${escape};" all_environment "${all_environment}")
  string(REPLACE ";" "${escape};" labels "${labels}")
  # An empty LABELS value would vanish from the flat property list and take the next name with
  # it; the labels are written out in place (a variable holding them would lose one escaping).
  if(labels)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${filter_args} ${ARGN}
      PROPERTIES ENVIRONMENT "${all_environment}" LABELS "${labels}" TIMEOUT ${SKEWER_TEST_TIMEOUT})
  else()
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${filter_args} ${ARGN}
      PROPERTIES ENVIRONMENT "${all_environment}" TIMEOUT ${SKEWER_TEST_TIMEOUT})
  endif()
endfunction()

# skewer_bench(<name> DEPS <targets...>): every .cpp of the current folder becomes bench_<name>.
function(skewer_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} skewer_headless benchmark::benchmark benchmark::benchmark_main)
  skewer_apply_warnings(bench_${name})
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order.
function(skewer_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
