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
endfunction()

# The linker (KELVRA_LINKER, for -fuse-ld=): the sanitizer builds link each
# test program with lld, which takes a fifth of the time of the system's
# default linker for these large programs. Without that linker the default
# one is used.
function(kelvra_setup_linker)
  if(KELVRA_LINKER STREQUAL "")
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${KELVRA_LINKER}" KELVRA_LINKER_WORKS)
  if(KELVRA_LINKER_WORKS)
    add_link_options(-fuse-ld=${KELVRA_LINKER})
  else()
    message(STATUS "The linker ${KELVRA_LINKER} is not there: linking with the compiler's default")
  endif()
endfunction()

# Precompiled headers (KELVRA_PCH): each kind of target (the libraries, the
# widgets libraries, the unit tests, the window tests) shares one precompiled
# header, made once by a small host target of that kind (kelvra_pch_host),
# whose flags are those of its users: a compiler takes a precompiled header
# only when the flags that shape it (position independence, optimisation,
# sanitizers, macros) agree. It holds the standard headers that most sources
# include, with GoogleTest for the tests and Qt Widgets for the widgets code.
# It only saves parsing: every source still includes what it uses, and with
# KELVRA_PCH off (or a compiler without support) the build is a plain one.
# The compiler cache serves the compiles that read it through
# scripts/compiler-launcher, which makes it and writes its checksum.
set(KELVRA_PCH_STD algorithm array atomic chrono cmath cstdint cstring functional
    limits map memory mutex set span string string_view utility vector)
set(KELVRA_PCH_TEST gtest/gtest.h gmock/gmock.h)
set(KELVRA_PCH_QT QtWidgets QChart QChartView QLineSeries QValueAxis)
set(KELVRA_PCH_QTEST QTest QSignalSpy)

# kelvra_pch_host(<group> [EXECUTABLE] [STD] [TEST] [QT] [QTEST]
#                 [HEADERS <headers of the tree>]
#                 [LINK <libraries>] [OPTIONS <compile options>])
# Makes the target kelvra_pch_<group>, whose precompiled header holds the named
# groups of headers and <headers> (by their path below the tree's root): an
# executable (EXECUTABLE) for executables' header, else an object library; it
# links <libraries> and compiles with <options>, as the header's users do.
function(kelvra_pch_host group)
  if(NOT KELVRA_PCH)
    return()
  endif()
  cmake_parse_arguments(P "EXECUTABLE;STD;TEST;QT;QTEST" "" "HEADERS;LINK;OPTIONS" ${ARGN})
  set(host kelvra_pch_${group})
  if(P_EXECUTABLE)
    add_executable(${host} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PchHost.cpp)
  else()
    add_library(${host} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PchHost.cpp)
  endif()
  target_link_libraries(${host} PRIVATE ${P_LINK})
  target_compile_options(${host} PRIVATE ${P_OPTIONS})
  # the tree's headers by <path>, found through the root's include folder: the
  # generated header names no folder of the clone
  target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR})
  set(headers)
  foreach(g STD TEST QT QTEST)
    if(P_${g})
      list(APPEND headers ${KELVRA_PCH_${g}})
    endif()
  endforeach()
  list(APPEND headers ${P_HEADERS})
  # <header> for C++ sources only (a target may have C sources too)
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:<")
  list(TRANSFORM headers APPEND "$<ANGLE-R>>")
  target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

# kelvra_pch(<target> <group>): <target> compiles with the precompiled header
# of kelvra_pch_<group>.
function(kelvra_pch target group)
  if(KELVRA_PCH AND TARGET kelvra_pch_${group})
    target_precompile_headers(${target} REUSE_FROM kelvra_pch_${group})
  endif()
endfunction()

# kelvra_batches(<target> <sources var>): replaces the sources by batches of
# KELVRA_UNITY_BATCH files, in their order, each a generated file that includes
# them by their path below the tree's root (found through the include path),
# and the files marked SKIP_UNITY_BUILD_INCLUSION, which are compiled alone (a
# file whose local names clash with another's). A batch names no folder of the
# clone (CMake's own unity build includes absolute paths): the compiler cache
# serves a clone in another folder too. The header parsing and the inline code
# of the headers are paid once per batch instead of once per file. Each file's
# header stays in the sources, where AUTOMOC looks for the classes to moc.
function(kelvra_batches target var)
  set(out)
  set(batch "")
  set(count 0)
  set(n 0)
  set(srcs ${${var}} "")  # the empty end writes the last batch
  foreach(src IN LISTS srcs)
    if(src STREQUAL "" OR count EQUAL KELVRA_UNITY_BATCH)
      if(count GREATER 0)
        set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${n}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "// generated by cmake/Kelvra.cmake\n${batch}" @ONLY)
        list(APPEND out ${file})
        math(EXPR n "${n} + 1")
      endif()
      set(batch "")
      set(count 0)
    endif()
    if(src STREQUAL "")
      continue()
    endif()
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      list(APPEND out ${src})
    else()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      string(APPEND batch "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
      # the file's header stays a source, for AUTOMOC to find its classes
      string(REGEX REPLACE "\\.cpp$" ".h" header ${src})
      if(EXISTS ${header})
        list(APPEND out ${header})
      endif()
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# Library files compiled alone in a batched build: those with definitions of
# their own (module.cmake). Any other file may share a batch with any file of
# its library: their file-local names must not clash.
set(KELVRA_UNITY_ALONE_LIBS
    camera/acquisition/ZorvikSystem.cpp
    core/SystemUtils.cpp)
list(TRANSFORM KELVRA_UNITY_ALONE_LIBS PREPEND ${CMAKE_SOURCE_DIR}/)
set_source_files_properties(${KELVRA_UNITY_ALONE_LIBS} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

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
    if(KELVRA_UNITY_LIBS)
      kelvra_batches(${name} srcs)
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    if(KELVRA_FUZZ)
      # coverage for libFuzzer in the libraries the fuzz targets link (not in
      # the widgets libraries nor the tests, where it only cost compile time)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    kelvra_pch(${name} libs)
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
    if(KELVRA_UNITY_LIBS)
      kelvra_batches(${name}_widgets wsrcs)
    endif()
    add_library(${name}_widgets STATIC ${wsrcs})
    set_target_properties(${name}_widgets PROPERTIES AUTOMOC ON)
    set(wdeps)
    foreach(d ${M_DEPS})
      if(TARGET ${d}_widgets)
        list(APPEND wdeps ${d}_widgets)
      endif()
    endforeach()
    target_link_libraries(${name}_widgets PUBLIC ${name} ${wdeps} Qt6::Widgets Qt6::Svg Qt6::Charts)
    kelvra_pch(${name}_widgets widgets)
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
  # The precompiled header of the tests holds BuildFiles.h; gcc takes a
  # precompiled header only before any other code, such as an -include's.
  if(NOT KELVRA_PCH)
    target_compile_options(${exe} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/BuildFiles.h")
  endif()
endfunction()
