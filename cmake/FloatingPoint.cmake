# The floating-point rules of every target, in one place. Included by the top
# level before any target exists, so that no target, vendored or ours, can miss
# them, whatever CMAKE_CXX_FLAGS adds (-march=native included).
#
# -ffp-contract=off   GCC fuses a*b+c into an FMA wherever the target has one,
#                     even in the ISO modes; that changes last bits.
# -fno-fast-math      fast-math reassociates and drops x + 0.0f (the -0 to +0 step).
# -fmath-errno        the C library keeps recording its domain and range errors.
# -msse2 -mfpmath=sse on i686, float arithmetic would otherwise stay in x87
#                     registers with excess precision and round only on a store.
# -mstackrealign      a 32-bit Windows caller only guarantees a 4-byte stack.
add_compile_options(-ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations -fmath-errno)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
endif()

# A program of ours that plays the host on Windows (the tests, the gradix
# tool) must compute in the x87 state of a Windows process, as the host
# runtime does: control word 0x27F, 53-bit precision. mingw's start-up code
# sets 0x37F (64-bit) instead, and under it the C runtime's x87 math, which
# the module calls for cos, sin, pow and a negative sqrt, returns other last
# bits. Linking mingw's CRT_fp8.o makes the start-up set 0x27F. The module
# itself has no start-up code and never sets the word.
function(gradix_host_floating_point target)
  if(WIN32)
    target_link_options(${target} PRIVATE ${CMAKE_FIND_ROOT_PATH}/lib/CRT_fp8.o)
  endif()
endfunction()
