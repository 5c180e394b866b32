# Runs when CTest reads the test list (a TEST_INCLUDE_FILES script, see
# kelvra_test_groups in cmake/Kelvra.cmake). It asks a GoogleTest program for
# its cases and adds one CTest test per group of them: whole suites in the
# program's own order, packed until a group holds KG_GROUP_CASES cases; a suite
# larger than that is cut into parts. Each group is one process, so the start
# and the exit (the sanitizers' relocations and leak scan) are paid once per
# group instead of once per case, and a failure names its case in the output.
#
# Input variables: KG_EXE (the program), KG_NAME (test-name prefix),
# KG_WORKDIR, KG_LIST (the generated list of tests), KG_GROUP_CASES,
# KG_COST_PER_CASE, KG_LABELS, KG_ENVIRONMENT, KG_TIMEOUT (of the listing),
# KG_SETTINGS (the file that sets these: the list is made anew when it changes).

cmake_policy(VERSION 3.25)

if(NOT EXISTS "${KG_EXE}")
  # the program was not built: one test that fails and says so
  add_test("${KG_NAME}_NOT_BUILT" "${KG_EXE}")
  return()
endif()

if(NOT EXISTS "${KG_LIST}" OR "${KG_EXE}" IS_NEWER_THAN "${KG_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${KG_LIST}"
   OR "${KG_SETTINGS}" IS_NEWER_THAN "${KG_LIST}")
  execute_process(
    COMMAND "${KG_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${KG_WORKDIR}"
    TIMEOUT ${KG_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${KG_EXE} failed (${result}):\n${output}\n${errors}")
  endif()

  # Parameter and type comments ("  # GetParam() = ...") go first: only
  # names remain, which hold no ";" or brackets.
  string(REGEX REPLACE "  *#[^\n]*" "" output "${output}")
  string(REPLACE ";" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  set(script "")
  set(group_filters "")
  set(group_first "")
  set(group_last "")
  set(group_cases 0)
  set(suite "")
  set(suite_cases "")
  set(total 0)

  # flush_group: adds the group gathered so far as one test
  macro(flush_group)
    if(group_cases GREATER 0)
      if(group_first STREQUAL group_last)
        set(name "${KG_NAME}:${group_first}")
      else()
        set(name "${KG_NAME}:${group_first}..${group_last}")
      endif()
      # a suite cut into parts: the part's number tells them apart
      set(base "${name}")
      set(part 1)
      while(name IN_LIST names)
        math(EXPR part "${part} + 1")
        set(name "${base}#${part}")
      endwhile()
      list(APPEND names "${name}")
      string(REPLACE ";" ":" filter "${group_filters}")
      math(EXPR cost "${group_cases} * ${KG_COST_PER_CASE}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${KG_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${KG_WORKDIR}]==]"
        " COST ${cost} LABELS [==[${KG_LABELS}]==] ENVIRONMENT [==[${KG_ENVIRONMENT}]==])\n")
      set(group_filters "")
      set(group_first "")
      set(group_cases 0)
    endif()
  endmacro()

  # flush_suite: puts the cases of the suite just read into groups
  macro(flush_suite)
    list(LENGTH suite_cases n)
    if(n GREATER 0)
      math(EXPR total "${total} + ${n}")
      math(EXPR room "${KG_GROUP_CASES} - ${group_cases}")
      if(n GREATER room AND group_cases GREATER 0)
        flush_group()
      endif()
      if(n LESS_EQUAL KG_GROUP_CASES)
        # the whole suite in the current group
        list(APPEND group_filters "${suite}.*")
        if(group_first STREQUAL "")
          set(group_first "${suite}")
        endif()
        set(group_last "${suite}")
        math(EXPR group_cases "${group_cases} + ${n}")
      else()
        # a large suite: parts of KG_GROUP_CASES cases, each case named
        foreach(case ${suite_cases})
          list(APPEND group_filters "${suite}.${case}")
          set(group_first "${suite}")
          set(group_last "${suite}")
          math(EXPR group_cases "${group_cases} + 1")
          if(group_cases GREATER_EQUAL KG_GROUP_CASES)
            flush_group()
          endif()
        endforeach()
      endif()
      if(group_cases GREATER_EQUAL KG_GROUP_CASES)
        flush_group()
      endif()
    endif()
    set(suite_cases "")
  endmacro()

  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)")
      list(APPEND suite_cases "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.$")
      flush_suite()
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  flush_suite()
  flush_group()
  if(total EQUAL 0)
    message(FATAL_ERROR "${KG_EXE} lists no tests:\n${output}")
  endif()
  file(WRITE "${KG_LIST}" "${script}")
endif()

include("${KG_LIST}")
