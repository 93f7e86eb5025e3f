# GoogleTest for both targets, and the Wine server that the Windows tests share.
enable_testing()

if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's source; build it with the cross compiler.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # The runtime DLLs of the compiler are not on Wine's path: link them in.
  # CRT_fp8.o starts each program with the x87 control word 0x27F (53-bit),
  # the state a Windows process and so the host runtime has; mingw's default
  # 0x37F changes what the C runtime's x87 math returns.
  set(GRADIX_WINDOWS_PROGRAM_LINK -static ${CMAKE_FIND_ROOT_PATH}/lib/CRT_fp8.o)

  # One wineserver for the whole run: a Wine start costs about a second
  # without one and a few hundredths with one.
  add_test(NAME wineserver.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
  add_test(NAME wineserver.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  set_tests_properties(wineserver.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wineserver.stop PROPERTIES FIXTURES_CLEANUP wine)
else()
  find_package(GTest REQUIRED)
  set(GRADIX_WINDOWS_PROGRAM_LINK)
endif()

# A Windows program of ours: linked to run under Wine as a host's process would.
function(gradix_program name)
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${name} PRIVATE ${GRADIX_WINDOWS_PROGRAM_LINK})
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
