# Build helpers shared by every folder.
#
# alignetta_module(NAME DEPS <targets...>)
#   Builds the library alignetta_NAME from every source below the calling
#   folder. Headers are included as "folder/File.h" relative to src/ (or the
#   project root for authflow/).
function(alignetta_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(alignetta_${name} STATIC ${sources})
  get_filename_component(include_root "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
  target_include_directories(alignetta_${name} PUBLIC "${include_root}")
  target_link_libraries(alignetta_${name} PUBLIC ${ARG_DEPS})
endfunction()

# alignetta_tests(NAME [HALF_HOUR_ZONE] [DIR <folder>] DEPS <targets...>)
#   Builds alignetta_NAME_tests from every .cpp in the calling folder (or in
#   DIR, for folders that hold several test executables), with a
#   main that starts a Qt application. Each test runs in UTC; the ones whose
#   name contains "NewYork" run a second time under America/New_York so that
#   daylight-saving days are covered. HALF_HOUR_ZONE runs the whole suite once
#   more under Asia/Kolkata (+5:30), for code that works in local hours.
function(alignetta_tests name)
  cmake_parse_arguments(ARG "HALF_HOUR_ZONE" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  set(target alignetta_${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE alignetta_test_support ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE
    ALIGNETTA_TEST_DATA_DIR="${ARG_DIR}/data"
    ALIGNETTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  add_test(NAME ${name}.NewYorkTimeZone
    COMMAND ${target} --gtest_filter=*NewYork*)
  set_tests_properties(${name}.NewYorkTimeZone PROPERTIES
    ENVIRONMENT "TZ=America/New_York;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  # Hours that do not start on a whole UTC hour: the whole suite once more.
  if(ARG_HALF_HOUR_ZONE)
    add_test(NAME ${name}.KolkataTimeZone COMMAND ${target})
    set_tests_properties(${name}.KolkataTimeZone PROPERTIES
      ENVIRONMENT "TZ=Asia/Kolkata;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  endif()
endfunction()
