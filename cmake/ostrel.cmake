# ostrel_library(<name> [TEST_ONLY] [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# The library is shared or static as OSTREL_LIBRARY_KIND says; a TEST_ONLY library (test support
# that links GoogleTest, whose static archive must exist once per program) is always static.
# A library is every .cpp under libs/<name>/<namespace>/ (namespace = name with '-' -> '_').
# Every tests/<module>_test.cpp becomes its own test executable, so a module's tests build
# and run alone; tests/data holds the fixtures (OSTREL_TEST_DATA). A tests/<module>_fuzz_test.cpp
# is a fuzz driver (test_support/fuzz.hpp): labelled "fuzz" and built by the target fuzz-tests, so
# the sanitizer tree builds and runs only those. Other tests are labelled "unit"; every test also
# carries its library's name as a label, so `ctest -L <name>` runs one library's tests.
function(ostrel_library name)
  cmake_parse_arguments(ARG "TEST_ONLY" "" "DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "-" "_" ns "${name}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${ns}/*.cpp")
  if(sources)
    if(ARG_TEST_ONLY)
      add_library(${name} STATIC ${sources})
    else()
      add_library(${name} ${OSTREL_LIBRARY_KIND} ${sources})
    endif()
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # Header-only until its first source file arrives.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  if(NOT TARGET fuzz-tests)
    add_custom_target(fuzz-tests)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
  foreach(test ${tests})
    get_filename_component(base "${test}" NAME_WE)
    set(target "${ns}_${base}")
    add_executable(${target} "${test}")
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      OSTREL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    if(base MATCHES "_fuzz_test$")
      add_dependencies(fuzz-tests ${target})
      set(kind "fuzz")
    else()
      set(kind "unit")
    endif()
    ostrel_discover_tests(${target} LABELS "${kind}" "${name}")
  endforeach()
endfunction()

# ostrel_discover_tests(<target> LABELS <labels...> [PROPERTIES <name> <value>...])
#
# gtest_discover_tests for a test executable, its tests carrying every one of the labels.
# gtest_discover_tests keeps only the first item of a list given in its PROPERTIES, so the whole
# list is set by a file ctest reads after the discovery, over the test names it leaves in
# <target>_TESTS; the first label also goes in PROPERTIES, for a test name that list cannot hold.
#
# The unit and widget tests of the libraries that draw (and the program's widget tests) also carry
# the label "sanitized" and are built by the target sanitized-tests, so the sanitizer tree builds
# and runs them beside the fuzz drivers and nothing else.
set(OSTREL_SANITIZED_LIBRARIES ui-kit ostrel-ui rich-text scheduler ostrel-mail-ui ostrel-calendar-ui
    ostrel-people-ui ostrel-tasks-ui html-view)
function(ostrel_discover_tests target)
  cmake_parse_arguments(ARG "" "" "LABELS;PROPERTIES" ${ARGN})
  if(NOT TARGET sanitized-tests)
    add_custom_target(sanitized-tests)
  endif()
  set(drawn OFF)
  foreach(label ${ARG_LABELS})
    if(label IN_LIST OSTREL_SANITIZED_LIBRARIES)
      set(drawn ON)
    endif()
  endforeach()
  if("widget" IN_LIST ARG_LABELS AND "ostrel-app" IN_LIST ARG_LABELS)
    set(drawn ON)
  endif()
  if(drawn AND NOT "fuzz" IN_LIST ARG_LABELS)
    list(APPEND ARG_LABELS sanitized)
    add_dependencies(sanitized-tests ${target})
  endif()
  list(GET ARG_LABELS 0 first)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_LIST ${target}_TESTS
    PROPERTIES LABELS "${first}" ${ARG_PROPERTIES})
  set(labels "${ARG_LABELS}")
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(CONFIGURE OUTPUT "${labels_file}" CONTENT [[
if(@target@_TESTS)
  set_tests_properties(${@target@_TESTS} PROPERTIES LABELS "@labels@")
endif()
]] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
