# Flags for the whole project. Several results are pinned bit for bit, so no fused multiply-add,
# no fast-math and no -march=native; vector kernels get their instruction set per source file.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math)
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Sources named *_avx2.cpp hold AVX2 kernels: only they are compiled with -mavx2 (never -mfma);
# *_avx512.cpp ones get AVX-512 Foundation, again without fused multiply-add.
function(zo_simd_source_properties)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2")
    elseif(src MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx512f;-mno-fma")
    endif()
  endforeach()
endfunction()
