# Helpers shared by every module's CMakeLists.txt, so a module only names its sources and dependencies.

set(AM_WARNINGS -Wall -Wextra -Werror)

# am_library(NAME [SHARED|STATIC] [SOURCES ...] [DEPS ...])
# Without SOURCES, every *.cpp beside the calling CMakeLists.txt is built.
function(am_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(kind SHARED)
  if(ARG_STATIC)
    set(kind STATIC)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${AM_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# am_program(NAME SOURCES ... DEPS ...): a program of ours (tool, service, test helper, benchmark), built with the
# project's warnings.
function(am_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${AM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# am_tests(DEPS ...): one GoogleTest program per tests/*_test.cpp of the calling module, each a CTest entry.
# Each test runs with its own installation root, so tests never see each other's files.
function(am_tests)
  if(NOT AM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "_gui_test\\.cpp$")
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix ${rel})
    set(name ${prefix}_${base})
    am_program(${name} SOURCES ${src} DEPS ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "AM_ROOT=${CMAKE_BINARY_DIR}/testroot/${name};AM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()

# am_fuzzer(NAME SOURCES ... DEPS ... CORPUS <seed folder>)
# In the fuzz flavour: a libFuzzer program, part of the `fuzzers` target. In the test flavour: a CTest entry
# that runs that program for AM_FUZZ_SECONDS on a scratch copy of the seed corpus and fails on any crash.
function(am_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(AM_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${AM_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    add_dependencies(fuzzers ${name})
  elseif(AM_TESTS)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME fuzz_${name}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-fuzzer.sh ${AM_FUZZ_BUILD_DIR}/${rel}/${name} ${ARG_CORPUS}
              ${AM_FUZZ_SECONDS})
    set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# am_gui_tests(DEPS ...): like am_tests for tests/*_gui_test.cpp, run under Xvfb (scripts/run-gui-test.sh) with a
# pinned GTK theme and font; each test's screenshots go to ${CMAKE_BINARY_DIR}/testout/<test>/. am_tests skips
# these files.
function(am_gui_tests)
  if(NOT AM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_gui_test.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix ${rel})
    set(name ${prefix}_${base})
    am_program(${name} SOURCES ${src} DEPS ${ARG_DEPS} amuitest GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-gui-test.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "AM_ROOT=${CMAKE_BINARY_DIR}/testroot/${name};AM_SOURCE_DIR=${CMAKE_SOURCE_DIR};AM_TEST_OUTPUT=${CMAKE_BINARY_DIR}/testout/${name}"
      TIMEOUT 300)
  endforeach()
endfunction()
