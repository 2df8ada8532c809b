# ZO_SANITIZE: every target of the build with AddressSanitizer and UndefinedBehaviorSanitizer. Any
# undefined behaviour stops the program, so a test that meets it fails instead of printing on.
# Leak reports of Qt's offscreen platform are suppressed by cmake/lsan_suppressions.txt, which
# the tests get through LSAN_OPTIONS (tests/CMakeLists.txt).
#
# ZO_BUILD_FUZZERS adds libFuzzer's coverage instrumentation to everything, so the fuzz targets in
# fuzz/ see the toolkit's branches; it needs clang.
if(ZO_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZO_BUILD_FUZZERS needs clang (CXX=clang++)")
  endif()
  set(ZO_SANITIZE ON CACHE BOOL "" FORCE)
endif()
if(ZO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZO_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
