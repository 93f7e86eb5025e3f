# The browser build's toolchain (the wasm preset): Debian's clang 14 for
# wasm32-wasi, its lld (wasm-ld), and Debian's wasi-libc, whose libm gives
# pow, cos and sin. CMake 3.25 knows no WASI system; Generic with the
# compiler's target is enough, since the build links one module and runs
# nothing it builds.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
# The compiler checks build a library: a wasm32 program cannot be run here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
