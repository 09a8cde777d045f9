# The update trust anchors: the CA certificates whose code-signing certificates may sign an
# installer that the client runs. The build setting UpdateTrustAnchors names a PEM file holding
# them (and optionally CRLs); its content is compiled into the program, so that nothing on the
# user's machine can add an anchor.
#
# When the setting is empty, a development CA and a signer certificate below it are made once in
# <build>/update-signing (ca.pem, signer.pem, signer.key) with the openssl tool, so that test and
# demo installers can be signed with tools/sign_installer. A release build names the publisher's
# CA instead; the development keys never leave the build folder.
#
# Defines KELVO_UPDATE_TRUST_ANCHORS_SOURCE (the generated source) and, for a development CA,
# KELVO_DEV_SIGNER_CERT and KELVO_DEV_SIGNER_KEY.

set(UpdateTrustAnchors "" CACHE FILEPATH
    "PEM file with the CA certificates that may sign updates (empty: a development CA)")

set(KELVO_DEV_SIGNER_CERT "" CACHE INTERNAL "")
set(KELVO_DEV_SIGNER_KEY "" CACHE INTERNAL "")
if(UpdateTrustAnchors)
  set(_kelvo_anchors "${UpdateTrustAnchors}")
else()
  set(_kelvo_dev "${CMAKE_BINARY_DIR}/update-signing")
  if(NOT EXISTS "${_kelvo_dev}/signer.pem")
    find_program(KELVO_OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${_kelvo_dev}")
    file(WRITE "${_kelvo_dev}/signer.ext"
         "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    set(_kelvo_ec -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    execute_process(
      COMMAND "${KELVO_OPENSSL}" req -x509 ${_kelvo_ec} -keyout ca.key -out ca.pem -days 3650
              -subj "/CN=Kelvo development update CA"
              -addext "basicConstraints=critical,CA:TRUE"
              -addext "keyUsage=critical,keyCertSign,cRLSign"
      COMMAND "${KELVO_OPENSSL}" req ${_kelvo_ec} -keyout signer.key -out signer.csr
              -subj "/CN=Kelvo development installer signer"
      WORKING_DIRECTORY "${_kelvo_dev}" OUTPUT_QUIET ERROR_QUIET
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND "${KELVO_OPENSSL}" x509 -req -in signer.csr -CA ca.pem -CAkey ca.key
              -CAcreateserial -days 825 -extfile signer.ext -out signer.pem
      WORKING_DIRECTORY "${_kelvo_dev}" OUTPUT_QUIET ERROR_QUIET
      COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${_kelvo_dev}/ca.key" "${_kelvo_dev}/signer.key"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  set(_kelvo_anchors "${_kelvo_dev}/ca.pem")
  set(KELVO_DEV_SIGNER_CERT "${_kelvo_dev}/signer.pem" CACHE INTERNAL "")
  set(KELVO_DEV_SIGNER_KEY "${_kelvo_dev}/signer.key" CACHE INTERNAL "")
endif()

if(NOT EXISTS "${_kelvo_anchors}")
  message(FATAL_ERROR "UpdateTrustAnchors: no such file \"${_kelvo_anchors}\"")
endif()
file(READ "${_kelvo_anchors}" KELVO_UPDATE_TRUST_ANCHORS_PEM)
if(KELVO_UPDATE_TRUST_ANCHORS_PEM MATCHES "\\)kelvo_pem\"")
  message(FATAL_ERROR "UpdateTrustAnchors: not a PEM file")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kelvo_anchors}")
set(KELVO_UPDATE_TRUST_ANCHORS_SOURCE "${CMAKE_BINARY_DIR}/generated/update_trust_anchors.cc")
file(CONFIGURE OUTPUT "${KELVO_UPDATE_TRUST_ANCHORS_SOURCE}" @ONLY CONTENT [=[
// Generated from the build setting UpdateTrustAnchors; edit the setting, not this file.
#include "platform/win/files/trust_verify.h"

namespace kelvo::win {

const char* UpdateTrustAnchorsPem() {
  return R"kelvo_pem(@KELVO_UPDATE_TRUST_ANCHORS_PEM@)kelvo_pem";
}

}  // namespace kelvo::win
]=])
