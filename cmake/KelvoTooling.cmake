# Source tooling: `format` rewrites our sources with clang-format, `format-check` fails on any
# difference (also registered as a test, so CI is strict about it), `tidy` runs clang-tidy over the
# compile database with the checks of the root .clang-tidy.

add_custom_target(format COMMAND "${KELVO_ROOT}/scripts/format" VERBATIM)
add_custom_target(format-check COMMAND "${KELVO_ROOT}/scripts/format" --check VERBATIM)

find_program(KELVO_RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14)
if(KELVO_RUN_CLANG_TIDY)
  add_custom_target(tidy
    COMMAND "${KELVO_RUN_CLANG_TIDY}" -quiet -p "${CMAKE_BINARY_DIR}" "${KELVO_ROOT}/(src|platform|tools)/"
    VERBATIM)
endif()
