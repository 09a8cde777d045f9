# Script mode (cmake -P): copies the skin files into a clean staging folder, fills the LobbyHost
# setting into mainWnd.xml, and writes them into one zip archive.
#   -DSKIN_DIR=... -DSTAGE_DIR=... -DZIP=... -DFILES=a|b|c -DLOBBY_HOST=host[:port]
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
set(LobbyHost "${LOBBY_HOST}")
foreach(f IN LISTS files)
  if(f STREQUAL "mainWnd.xml")
    configure_file("${SKIN_DIR}/${f}" "${STAGE_DIR}/${f}" @ONLY)
  else()
    configure_file("${SKIN_DIR}/${f}" "${STAGE_DIR}/${f}" COPYONLY)
  endif()
endforeach()
file(REMOVE "${ZIP}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip -- ${files}
  WORKING_DIRECTORY "${STAGE_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pack_skin: could not write ${ZIP}")
endif()
