/*
 * Answers COM and OLE start-up with S_OK and keeps no state or count.
 */
#include "platform/win/system/com.h"

HRESULT CoInitialize(LPVOID /*reserved*/) {
  return S_OK;
}

HRESULT CoInitializeEx(LPVOID /*reserved*/, DWORD /*flags*/) {
  return S_OK;
}

void CoUninitialize() {}

HRESULT OleInitialize(LPVOID /*reserved*/) {
  return S_OK;
}

void OleUninitialize() {}
