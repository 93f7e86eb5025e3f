# Code that goes into the module: it owns nothing, so no exceptions, no RTTI,
# no unwind tables, no guarded statics, no stack protector calls, and
# position-independent, since it is linked into a shared library.
function(gradix_module_code target)
  target_compile_options(${target} PRIVATE
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-threadsafe-statics -fno-stack-protector)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
