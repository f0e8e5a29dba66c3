set(VX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
function(vx_warnings target)
  target_compile_options(${target} PRIVATE ${VX_WARNINGS})
endfunction()
