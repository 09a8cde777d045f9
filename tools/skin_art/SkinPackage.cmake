# kelvo_skin_package(): the build target kelvo_skin_zip, which packs skin/ into
# ${CMAKE_BINARY_DIR}/skin_package/skin.zip (the layouts with the LobbyHost setting filled in, and
# every image; the application icon stays out, it is a resource of its own). The zip's path is in
# the global property KELVO_SKIN_ZIP. Safe to call from several folders: the target is made once.
function(kelvo_skin_package)
  if(TARGET kelvo_skin_zip)
    return()
  endif()
  set(skin_dir "${KELVO_ROOT}/skin")
  set(stage_dir "${CMAKE_BINARY_DIR}/skin_package/stage")
  set(zip "${CMAKE_BINARY_DIR}/skin_package/skin.zip")
  file(GLOB_RECURSE skin_files CONFIGURE_DEPENDS RELATIVE "${skin_dir}" "${skin_dir}/*")
  list(REMOVE_ITEM skin_files app_icon.png)
  list(SORT skin_files)
  set(skin_inputs "")
  foreach(f IN LISTS skin_files)
    list(APPEND skin_inputs "${skin_dir}/${f}")
  endforeach()
  string(REPLACE ";" "|" skin_list "${skin_files}")
  add_custom_command(
    OUTPUT "${zip}"
    COMMAND "${CMAKE_COMMAND}" "-DSKIN_DIR=${skin_dir}" "-DSTAGE_DIR=${stage_dir}"
            "-DZIP=${zip}" "-DFILES=${skin_list}" "-DLOBBY_HOST=${LobbyHost}"
            -P "${KELVO_ROOT}/tools/skin_art/pack_skin.cmake"
    DEPENDS ${skin_inputs} "${KELVO_ROOT}/tools/skin_art/pack_skin.cmake"
    COMMENT "Packing the skin package"
    VERBATIM)
  add_custom_target(kelvo_skin_zip DEPENDS "${zip}")
  set_property(GLOBAL PROPERTY KELVO_SKIN_ZIP "${zip}")
endfunction()
