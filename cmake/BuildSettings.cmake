# The client's build settings: addresses and the data folder's name, compiled into one generated
# header (build_settings.h). Hosts may carry a port ("host:port"); comparisons then include the port.

set(LobbyHost "127.0.0.1:47443" CACHE STRING "Lobby site and report service (host[:port])")
set(PortalHost "127.0.0.2:47444" CACHE STRING "Web-game portal (host[:port])")
set(ExternalBrowserHost "127.0.0.3:47445" CACHE STRING
    "Popups to this host go to the system browser (host[:port])")
set(DefaultStartAddress "https://127.0.0.1:47443/" CACHE STRING
    "Address of a browser control before its URL is set")
set(DataFolderName "KelvoClient" CACHE STRING "Name of the data folder (exactly 11 characters)")
set(DataFolderNameKey "0x5A" CACHE STRING "Key byte the data folder's name is scrambled with")

string(LENGTH "${DataFolderName}" _kelvo_name_length)
if(NOT _kelvo_name_length EQUAL 11)
  message(FATAL_ERROR "DataFolderName must have exactly 11 characters, \"${DataFolderName}\" has ${_kelvo_name_length}")
endif()

# The name is stored as the key byte followed by each name byte XOR-ed with it.
math(EXPR _kelvo_key "${DataFolderNameKey}" OUTPUT_FORMAT HEXADECIMAL)
string(HEX "${DataFolderName}" _kelvo_name_hex)
set(KELVO_DATA_FOLDER_NAME_SCRAMBLED "${_kelvo_key}")
foreach(_i RANGE 0 20 2)
  string(SUBSTRING "${_kelvo_name_hex}" ${_i} 2 _kelvo_byte)
  math(EXPR _kelvo_scrambled "0x${_kelvo_byte} ^ ${_kelvo_key}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND KELVO_DATA_FOLDER_NAME_SCRAMBLED ", ${_kelvo_scrambled}")
endforeach()

set(KELVO_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in"
               "${KELVO_GENERATED_DIR}/build_settings.h" @ONLY)

add_library(kelvo_build_settings INTERFACE)
target_include_directories(kelvo_build_settings INTERFACE "${KELVO_GENERATED_DIR}")
