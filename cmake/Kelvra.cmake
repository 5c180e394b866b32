# Helpers shared by every folder of the build.

function(kelvra_setup_sanitizers)
  if(KELVRA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(KELVRA_UBSAN_TRAP)
      # The same checks, each a trap instruction instead of a call with its
      # description: no per-check data (it made test programs of 50 MB of
      # data that every start relocated and every leak scan read), less code
      # to compile. AddressSanitizer reports the trap with its stack when
      # ASAN_OPTIONS has handle_sigill=1 (the tests set it).
      add_compile_options(-fsanitize-undefined-trap-on-error)
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang's check of a call's function type (gcc has none) compares
        # type descriptions by address when it traps: every call into the
        # dynamically loaded driver would trap, as that library has copies
        # of its own.
        add_compile_options(-fno-sanitize=function)
      endif()
    endif()
  elseif(KELVRA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT KELVRA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELVRA_SANITIZE must be empty, address or thread")
  endif()
  if(KELVRA_FUZZ)
    # coverage for libFuzzer in every library the targets link
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endfunction()

# Precompiled headers (KELVRA_PCH): the standard headers that most sources
# include, with GoogleTest for the tests and Qt Widgets for the widgets code.
# They only save parsing: every source still includes what it uses, and with
# KELVRA_PCH off (or a compiler without support) the build is a plain one.
set(KELVRA_PCH_STD algorithm array atomic chrono cmath cstdint cstring functional
    limits map memory mutex set span string string_view utility vector)
set(KELVRA_PCH_TEST gtest/gtest.h gmock/gmock.h)
set(KELVRA_PCH_QT QApplication QImage QPainter QWidget)

# kelvra_pch(<target> [STD] [TEST] [QT]) adds the named groups.
function(kelvra_pch target)
  if(NOT KELVRA_PCH)
    return()
  endif()
  cmake_parse_arguments(P "STD;TEST;QT" "" "" ${ARGN})
  set(headers)
  if(P_STD)
    list(APPEND headers ${KELVRA_PCH_STD})
  endif()
  if(P_TEST)
    list(APPEND headers ${KELVRA_PCH_TEST})
  endif()
  if(P_QT)
    list(APPEND headers ${KELVRA_PCH_QT})
  endif()
  # <header> for C++ sources only (a target may have C sources too)
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:<")
  list(TRANSFORM headers APPEND "$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Qt is looked up once, the first time a folder needs it.
macro(kelvra_find_qt)
  if(NOT Qt6_FOUND)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Charts Network Test)
  endif()
endmacro()

# kelvra_module(<name> DIR <folder> DEPS <libs...>)
# Builds every .cpp below <folder> (except its widgets/ subfolder) into the
# static library <name>; a folder without sources gives an interface library.
# The widgets/ subfolder, when it has sources, becomes <name>_widgets, which
# links <name>, the widgets libraries of the DEPS and Qt Widgets.
function(kelvra_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${M_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/widgets/")
  if(name STREQUAL "app")
    list(FILTER srcs EXCLUDE REGEX "/app/main\\.cpp$")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    kelvra_pch(${name} STD)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${M_DIR}/module.cmake)
      include(${CMAKE_SOURCE_DIR}/${M_DIR}/module.cmake)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()

  file(GLOB_RECURSE wsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${M_DIR}/widgets/*.cpp)
  if(wsrcs AND KELVRA_GUI)
    kelvra_find_qt()
    add_library(${name}_widgets STATIC ${wsrcs})
    set_target_properties(${name}_widgets PROPERTIES AUTOMOC ON)
    set(wdeps)
    foreach(d ${M_DEPS})
      if(TARGET ${d}_widgets)
        list(APPEND wdeps ${d}_widgets)
      endif()
    endforeach()
    target_link_libraries(${name}_widgets PUBLIC ${name} ${wdeps} Qt6::Widgets Qt6::Svg Qt6::Charts)
    kelvra_pch(${name}_widgets STD QT)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${M_DIR}/widgets/module.cmake)
      include(${CMAKE_SOURCE_DIR}/${M_DIR}/widgets/module.cmake)
    endif()
  endif()
endfunction()

# kelvra_test_groups(<exe> LABELS <labels> COST <per case> ENVIRONMENT <env>)
# Registers the GoogleTest program <exe> with CTest as groups of at most
# KELVRA_TEST_GROUP_CASES cases, each group one process (whole suites packed in
# the program's order, a large suite cut into parts; cmake/KelvraTestGroups.cmake).
# A test is named <exe>:<suite> or <exe>:<first suite>..<last suite>; the cases
# are listed when CTest starts, after the build, as gtest_discover_tests does.
# The group's COST (cases times <per case>) starts the long ones first.
set(KELVRA_TEST_GROUP_CASES 16 CACHE STRING "Test cases run in one process under CTest (1: one process per case)")
function(kelvra_test_groups exe)
  cmake_parse_arguments(G "" "COST" "LABELS;ENVIRONMENT" ${ARGN})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups_include.cmake)
  # $<SEMICOLON> keeps the lists whole inside the bracket arguments
  string(REPLACE ";" "$<SEMICOLON>" labels "${G_LABELS}")
  string(REPLACE ";" "$<SEMICOLON>" env "${G_ENVIRONMENT}")
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(KG_EXE [==[$<TARGET_FILE:${exe}>]==])
set(KG_NAME [==[${exe}]==])
set(KG_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KG_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups.cmake]==])
set(KG_SETTINGS [==[${include_file}]==])
set(KG_GROUP_CASES ${KELVRA_TEST_GROUP_CASES})
set(KG_COST_PER_CASE ${G_COST})
set(KG_LABELS [==[${labels}]==])
set(KG_ENVIRONMENT [==[${env}]==])
set(KG_TIMEOUT 60)
include([==[${CMAKE_SOURCE_DIR}/cmake/KelvraTestGroups.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# kelvra_test_file(<exe> <macro> <target or file>): the macro <macro> of the
# test or benchmark program <exe> gives the absolute path of the target's file
# (a library it loads, a program it starts) or of a file of the tree. The
# compile sees only the path relative to the program's folder
# (tests/support/BuildFiles.h, made absolute when it runs by BuildFilePath in
# tests/support/BuildFiles.cpp, which <exe> must link), so that the compiler
# cache serves a clone in another folder too.
function(kelvra_test_file exe macro what)
  if(TARGET ${what})
    set(file "$<TARGET_FILE:${what}>")
    add_dependencies(${exe} ${what})
  else()
    set(file "${what}")
  endif()
  target_compile_definitions(${exe} PRIVATE
    "${macro}=BuildFilePath(\"$<PATH:RELATIVE_PATH,${file},$<TARGET_FILE_DIR:${exe}>>\")")
  target_compile_options(${exe} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/BuildFiles.h")
endfunction()
