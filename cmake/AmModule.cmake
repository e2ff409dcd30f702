# Helpers shared by every module's CMakeLists.txt, so a module only names its sources and dependencies.

set(AM_WARNINGS -Wall -Wextra -Werror)

set(AM_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Generators, test scripts and benchmarks run the system's own interpreter, the one scripts/install-deps.sh installs
# packages for, never the first python3 on the caller's PATH: a virtualenv or version manager changes no result.
set(AM_PYTHON /usr/bin/python3)
if(NOT EXISTS ${AM_PYTHON})
  message(FATAL_ERROR "${AM_PYTHON} is missing: run scripts/install-deps.sh")
endif()

# Every program and shared object carries a file and a product version in the ELF note ".note.amgate.version"
# (owner "AmGate", type 1, the 52-byte fixed block of a Windows version resource); platform/win's version-info
# calls read it. One tiny object per version and file kind is built once and linked into every target.
set(AM_FILE_VERSION "7.3.0.0" CACHE STRING "File version stamped on programs and shared objects")
set(AM_PRODUCT_VERSION "7.3.0.0" CACHE STRING "Product version stamped on programs and shared objects")

# "a.b.c.d" -> the two 32-bit words (most and least significant) as hexadecimal text.
function(am_version_words version out_ms out_ls)
  string(REPLACE "." ";" parts "${version}")
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "Version '${version}' is not four numbers a.b.c.d")
  endif()
  foreach(part ${parts})
    if(part GREATER 65535)
      message(FATAL_ERROR "Version '${version}' has a number above 65535")
    endif()
  endforeach()
  list(GET parts 0 a)
  list(GET parts 1 b)
  list(GET parts 2 c)
  list(GET parts 3 d)
  math(EXPR ms "(${a} << 16) | ${b}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR ls "(${c} << 16) | ${d}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out_ms} ${ms} PARENT_SCOPE)
  set(${out_ls} ${ls} PARENT_SCOPE)
endfunction()

# am_version_stamp(TARGET KIND FILE_VERSION): links the note object for KIND (1 program, 2 shared object).
function(am_version_stamp name kind file_version)
  if(NOT file_version)
    set(file_version ${AM_FILE_VERSION})
  endif()
  string(MAKE_C_IDENTIFIER "amversionnote_${kind}_${file_version}_${AM_PRODUCT_VERSION}" note)
  if(NOT TARGET ${note})
    am_version_words(${file_version} AM_NOTE_FILE_MS AM_NOTE_FILE_LS)
    am_version_words(${AM_PRODUCT_VERSION} AM_NOTE_PRODUCT_MS AM_NOTE_PRODUCT_LS)
    set(AM_NOTE_FILE_TYPE ${kind})
    configure_file(${AM_MODULE_DIR}/VersionNote.c.in ${CMAKE_BINARY_DIR}/versionnote/${note}.c @ONLY)
    add_library(${note} OBJECT ${CMAKE_BINARY_DIR}/versionnote/${note}.c)
  endif()
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:${note}>)
endfunction()

# am_library(NAME [SHARED|STATIC] [FILE_VERSION a.b.c.d] [SOURCES ...] [DEPS ...])
# Without SOURCES, every *.cpp beside the calling CMakeLists.txt is built. A shared object is stamped with
# FILE_VERSION, else AM_FILE_VERSION.
function(am_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED" "FILE_VERSION" "SOURCES;DEPS" ${ARGN})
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
  if(kind STREQUAL SHARED)
    am_version_stamp(${name} 2 "${ARG_FILE_VERSION}")
  endif()
endfunction()

# am_program(NAME [FILE_VERSION a.b.c.d] SOURCES ... DEPS ...): a program of ours (tool, service, test helper,
# benchmark), built with the project's warnings and stamped with its version.
function(am_program name)
  cmake_parse_arguments(ARG "" "FILE_VERSION" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${AM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  am_version_stamp(${name} 1 "${ARG_FILE_VERSION}")
endfunction()

# Seconds the longest tests take on two cores (cmake/test-costs.txt, from a ctest run there). A fresh clone has no
# timing data of its own, and ctest would start its tests in the order they are defined, so a long test defined last
# would run on alone at the end; with these as COST the longest start first. Tests not listed are short.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AM_MODULE_DIR}/test-costs.txt)
file(STRINGS ${AM_MODULE_DIR}/test-costs.txt am_cost_lines REGEX "^[A-Za-z]")
foreach(line ${am_cost_lines})
  if(NOT line MATCHES "^([A-Za-z0-9_]+)[ \t]+([0-9]+)$")
    message(FATAL_ERROR "cmake/test-costs.txt: '${line}' is not 'test-name seconds'")
  endif()
  set(AM_TEST_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

# am_test_cost(NAME): gives the test NAME its listed COST, if it has one.
function(am_test_cost name)
  if(DEFINED AM_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${AM_TEST_COST_${name}})
  endif()
endfunction()

# Test programs: one GoogleTest program per module (and one for its GUI tests), built as a unity build, since
# parsing gtest and our headers was most of each test file's compile and each program costs a link. Each test file
# stays its own CTest entry: it runs the module's program with a filter of the suites the file defines, in a
# process and installation root of its own, as when every file was a program.
set(AM_TEST_UNITY_BATCH 16 CACHE STRING "Test files compiled together in one unity source")

# am_test_suites(SRC OUT): the GoogleTest suites the file SRC defines (TEST, TEST_F, TEST_P, TYPED_TEST,
# TYPED_TEST_P lines). Editing the file configures again, so a new suite is never left out of its entry.
function(am_test_suites src out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(READ ${src} text)
  string(REGEX MATCHALL "(^|\n)[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*"
         hits "${text}")
  set(suites "")
  foreach(hit ${hits})
    string(REGEX REPLACE "^.*\\([ \t\r\n]*" "" suite "${hit}")
    list(APPEND suites ${suite})
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    message(FATAL_ERROR "${src} defines no test suite (no TEST, TEST_F, TEST_P or TYPED_TEST line)")
  endif()
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# am_test_program(TARGET PATTERN GUI DEPS): builds TARGET from the calling module's tests/PATTERN files and adds one
# CTest entry per file. Fails configuration when two files of the module define a suite of the same name, since
# their entries could not tell their tests apart.
function(am_test_program target pattern gui)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${pattern})
  if(NOT gui)
    list(FILTER tests EXCLUDE REGEX "_gui_test\\.cpp$")
  endif()
  if(NOT tests)
    return()
  endif()
  am_program(${target} SOURCES ${tests} DEPS ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # A file whose helpers would clash with another's keeps them in `namespace AM_UNITY_ID` (tests/harness/UnityId.h).
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${AM_TEST_UNITY_BATCH}
                                             UNITY_BUILD_UNIQUE_ID AM_UNITY_ID)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  set(seen "")
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(name ${prefix}_${base})
    am_test_suites(${src} suites)
    set(filter "")
    foreach(suite ${suites})
      if(suite IN_LIST seen)
        message(FATAL_ERROR "${src}: suite ${suite} is also defined by another test file of ${rel}")
      endif()
      list(APPEND seen ${suite})
      # Plain, parameterised (Prefix/Suite.Test/N) and typed (Suite/N.Test, Prefix/Suite/N.Test) names.
      list(APPEND filter "${suite}.*" "*/${suite}.*" "${suite}/*" "*/${suite}/*")
    endforeach()
    string(JOIN ":" filter ${filter})
    set(env "AM_ROOT=${CMAKE_BINARY_DIR}/testroot/${name};AM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    if(gui)
      add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-gui-test.sh $<TARGET_FILE:${target}>
                                    --gtest_filter=${filter})
      list(APPEND env "AM_TEST_OUTPUT=${CMAKE_BINARY_DIR}/testout/${name}")
    else()
      add_test(NAME ${name} COMMAND ${target} --gtest_filter=${filter})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    am_test_cost(${name})
  endforeach()
endfunction()

# am_tests(DEPS ...): the module's tests/*_test.cpp in the program <module>_tests (module path with '_' for '/'),
# each file a CTest entry named <module>_<file>.
function(am_tests)
  if(NOT AM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  am_test_target(target)
  am_test_program(${target} "*_test.cpp" FALSE ${ARG_DEPS})
endfunction()

# am_test_target(OUT [GUI]): the name of the calling module's test program (or GUI test program), for the
# module's own definitions and dependencies.
function(am_test_target out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix ${rel})
  if(ARGN STREQUAL "GUI")
    set(${out} ${prefix}_gui_tests PARENT_SCOPE)
  else()
    set(${out} ${prefix}_tests PARENT_SCOPE)
  endif()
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
    am_test_cost(fuzz_${name})
  endif()
endfunction()

# am_gui_tests(DEPS ...): like am_tests for tests/*_gui_test.cpp, in the program <module>_gui_tests, each entry
# run under Xvfb (scripts/run-gui-test.sh) with a pinned GTK theme and font; each entry's screenshots go to
# ${CMAKE_BINARY_DIR}/testout/<entry>/. am_tests skips these files.
function(am_gui_tests)
  if(NOT AM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  am_test_target(target GUI)
  am_test_program(${target} "*_gui_test.cpp" TRUE ${ARG_DEPS} amuitest)
endfunction()

# am_script_test(NAME SCRIPT [ARGS ...] [TIMEOUT seconds] [SERVICE] [ENVIRONMENT NAME=value ...]): a Python 3 test
# script as a CTest entry with an installation root of its own (AM_ROOT) and the source tree (AM_SOURCE_DIR).
# SERVICE adds what scripts that start the receive service need: ORDARCV, AMCONFIG, AMREG and AM_BUILD_DIR.
# Runs under AM_PYTHON.
function(am_script_test name script)
  if(NOT AM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERVICE" "TIMEOUT" "ARGS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "AM_ROOT=${CMAKE_BINARY_DIR}/testroot/${name}" "AM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ARG_SERVICE)
    list(APPEND env "ORDARCV=$<TARGET_FILE:ORDARCV>" "AMCONFIG=$<TARGET_FILE:amconfig>" "AMREG=$<TARGET_FILE:amreg>"
         "AM_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endif()
  list(APPEND env ${ARG_ENVIRONMENT})
  add_test(NAME ${name} COMMAND ${AM_PYTHON} ${script} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
  am_test_cost(${name})
endfunction()
