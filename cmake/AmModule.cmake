# Helpers shared by every module's CMakeLists.txt, so a module only names its sources and dependencies.

set(AM_WARNINGS -Wall -Wextra -Werror)

set(AM_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})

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
