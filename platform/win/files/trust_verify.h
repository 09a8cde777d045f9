// Trust verification of downloaded installers. An installer carries its signature in the same file
// (platform/win/signature_trailer.h). It is trusted when the signature verifies over every byte
// before it and the signer's certificate chains to one of the update trust anchors - CA
// certificates named by the build setting UpdateTrustAnchors and compiled into the program, never
// the system's CA store, so that no certificate another CA vouches for can sign an update - with
// every certificate within its validity dates, the signer's marked for code signing, and none
// revoked by a CRL that the signature or the anchors carry.
//
// Verification reads the file once; a caller that starts the file must verify it again right
// before starting it. Thread-safe.
#pragma once

#include <string>

#include "platform/win/system/com.h"
#include "platform/win/win_types.h"

inline constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001U);
inline constexpr LONG TRUST_E_ACTION_UNKNOWN = static_cast<LONG>(0x800B0002U);
inline constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003U);
inline constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004U);
inline constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100U);
inline constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101U);
inline constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109U);
inline constexpr LONG CERT_E_CHAINING = static_cast<LONG>(0x800B010AU);
inline constexpr LONG CERT_E_REVOKED = static_cast<LONG>(0x800B010CU);
inline constexpr LONG CERT_E_WRONG_USAGE = static_cast<LONG>(0x800B0110U);
inline constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010U);
inline constexpr LONG CRYPT_E_FILE_ERROR = static_cast<LONG>(0x80092003U);

// {00AAC56B-CD44-11D0-8CC2-00C04FC295EE}
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B,
    0xCD44,
    0x11D0,
    {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

inline constexpr DWORD WTD_UI_ALL = 1;
inline constexpr DWORD WTD_UI_NONE = 2;
inline constexpr DWORD WTD_REVOKE_NONE = 0;
inline constexpr DWORD WTD_REVOKE_WHOLECHAIN = 1;
inline constexpr DWORD WTD_CHOICE_FILE = 1;
inline constexpr DWORD WTD_STATEACTION_IGNORE = 0;
inline constexpr DWORD WTD_STATEACTION_VERIFY = 1;
inline constexpr DWORD WTD_STATEACTION_CLOSE = 2;

struct WINTRUST_FILE_INFO {
  DWORD cbStruct = sizeof(WINTRUST_FILE_INFO);
  const WCHAR* pcwszFilePath = nullptr;
  HANDLE hFile = nullptr;
  GUID* pgKnownSubject = nullptr;
};

struct WINTRUST_DATA {
  DWORD cbStruct = sizeof(WINTRUST_DATA);
  LPVOID pPolicyCallbackData = nullptr;
  LPVOID pSIPClientData = nullptr;
  DWORD dwUIChoice = WTD_UI_NONE;
  DWORD fdwRevocationChecks = WTD_REVOKE_NONE;
  DWORD dwUnionChoice = WTD_CHOICE_FILE;
  WINTRUST_FILE_INFO* pFile = nullptr;
  DWORD dwStateAction = WTD_STATEACTION_IGNORE;
  HANDLE hWVTStateData = nullptr;
  WCHAR* pwszURLReference = nullptr;
  DWORD dwProvFlags = 0;
  DWORD dwUIContext = 0;
  void* pSignatureSettings = nullptr;
};

// 0 when the file named by the WINTRUST_DATA's file information is trusted by the built-in update
// trust anchors; otherwise a TRUST_E_ / CERT_E_ code. Only the generic verify action is known.
// Revocation is checked wherever a CRL is available, whatever fdwRevocationChecks says. Nothing is
// shown (there is no user interface to show). WTD_STATEACTION_CLOSE answers 0: no state is kept.
LONG WinVerifyTrust(HWND hwnd, GUID* action, LPVOID data);

namespace kelvo::win {

// The same verification against the anchors in `anchors_pem` (PEM certificates, optionally CRLs).
LONG VerifyFileSignature(const std::string& path, const std::string& anchors_pem);

// The built-in update trust anchors (PEM).
const char* UpdateTrustAnchorsPem();

}  // namespace kelvo::win
