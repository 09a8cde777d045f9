# kelvo_target_warnings(<target>): the warning set every target of ours is built with.
# -Wnull-dereference is left out: GCC 12 reports false positives inside libstdc++ containers at -O2.
function(kelvo_target_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
  if(KELVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kelvo_library(<name> <sources>...): one static library per folder, including from the tree root.
function(kelvo_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC "${KELVO_ROOT}")
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  kelvo_target_warnings(${name})
endfunction()
