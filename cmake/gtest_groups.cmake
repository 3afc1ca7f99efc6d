# gtest_groups.cmake: read by ctest before it runs the tests (through the include file that
# dz_gtest_groups() in tests/CMakeLists.txt writes). Lists the tests of one GoogleTest program
# and adds one ctest test per suite, or per test where each test is long: a sanitized program
# takes most of a second to start, so a start per suite rather than per test saves minutes.
# In: DZ_PROGRAM (the test program), DZ_GROUP ("suite" or "test"), DZ_LIST (the ctest lines,
# made again when the program is newer), DZ_COST (ctest starts the costliest tests first).

if(NOT EXISTS "${DZ_PROGRAM}")
  get_filename_component(name "${DZ_PROGRAM}" NAME)
  add_test("${name}_NOT_BUILT" "${DZ_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${DZ_LIST}" OR "${DZ_PROGRAM}" IS_NEWER_THAN "${DZ_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${DZ_LIST}")
  execute_process(COMMAND "${DZ_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DZ_PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(groups "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(DZ_GROUP STREQUAL "suite" AND NOT suite MATCHES "^DISABLED_")
        list(APPEND groups "${suite}")
      endif()
    elseif(line MATCHES "^  ([^ #]+)( *#.*)?$" AND DZ_GROUP STREQUAL "test" AND suite)
      set(test "${CMAKE_MATCH_1}")
      if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
        list(APPEND groups "${suite}.${test}")
      endif()
    endif()
  endforeach()
  # A run that ends with GoogleTest's list of skipped tests, and nothing after it (no failure,
  # no leak report), shows as skipped.
  set(skipped [==[SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$"]==])
  set(script "")
  foreach(group IN LISTS groups)
    if(DZ_GROUP STREQUAL "suite")
      set(filter "${group}.*")
    else()
      set(filter "${group}")
    endif()
    string(APPEND script "add_test([==[${group}]==] [==[${DZ_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
                         "set_tests_properties([==[${group}]==] PROPERTIES COST ${DZ_COST} ${skipped})\n")
  endforeach()
  if(NOT groups)
    get_filename_component(name "${DZ_PROGRAM}" NAME)
    string(APPEND script "add_test([==[${name}_HAS_NO_TESTS]==] false)\n")
  endif()
  file(WRITE "${DZ_LIST}" "${script}")
endif()
include("${DZ_LIST}")
