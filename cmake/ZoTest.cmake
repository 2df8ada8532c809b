include(GoogleTest)

# zo_add_test(<name> [LABELS l...] [SOURCES s...] [LIBS l...] [NO_MAIN] [RESOURCE_LOCK r])
# One test binary per folder: without SOURCES it takes every *_test.cpp of the calling folder.
# RESOURCE_LOCK: every test of the binary holds that lock, so no two tests holding it run at once.
# It links the toolkit, the application library and the embedded resources; unless NO_MAIN is
# given, the shared main of tests/support (QApplication, offscreen, private settings folder).
function(zo_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "RESOURCE_LOCK" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  zo_simd_source_properties(${ARG_SOURCES})
  add_executable(${name} ${ARG_SOURCES})
  # The calling folder, for files kept beside the tests (golden outputs). __FILE__ cannot serve:
  # ccache's base directory turns it into a path relative to the build tree.
  target_compile_definitions(${name} PRIVATE ZO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE zo_test_support sarnel_app zo_resources GTest::gtest GTest::gmock ${ARG_LIBS})
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE zo_test_main)
  endif()
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${ARG_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 600
      ${lock})
endfunction()
