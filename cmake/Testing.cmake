# GoogleTest for both targets, and the Wine server that the Windows tests share.
enable_testing()

if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's source; build it with the cross compiler.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # One wineserver for the whole run: a Wine start costs about a second
  # without one and a few hundredths with one. A server that already runs
  # for the prefix (the user's, or one left by an interrupted run) is used
  # and left running: the mark says whether this run started the server.
  set(wine_mark ${CMAKE_BINARY_DIR}/wineserver.started-by-ctest)
  add_test(NAME wineserver.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start ${wine_mark})
  add_test(NAME wineserver.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop ${wine_mark})
  set_tests_properties(wineserver.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wineserver.stop PROPERTIES FIXTURES_CLEANUP wine)
else()
  find_package(GTest REQUIRED)
endif()

# A program of ours that loads the module as a host does. On Windows the
# compiler's runtime DLLs are not on Wine's path, so they are linked in, and
# the program is stripped: static with full debug information each one was 8
# to 28 MB (72 MB in all), to link, copy and load under Wine; stripped they
# are 1.5 to 2.1 MB (10 MB in all).
# (Test failures name their source lines without it; the native build keeps
# its debug information for a debugger.) No link time goes into the file
# header, so that the same sources give the same gradix.exe, byte for byte,
# as the release package needs.
function(gradix_program name)
  gradix_host_floating_point(${name})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE -static -s -Wl,--no-insert-timestamp)
  endif()
endfunction()

# A GoogleTest program, run as one process (one Wine start) for all its cases.
function(gradix_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gradix_program(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
