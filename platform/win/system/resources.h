// Resources: data embedded into the executable at build time (cmake/KelvoResources.cmake,
// kelvo_embed_resource) and found by type and id, with the operations Windows offers for them.
// Every module handle names the running executable, which holds every resource. Types and names
// are numbers (MAKEINTRESOURCE) or texts; texts compare without regard to ASCII letter case, and
// "#129" is the number 129. The data is read-only and lives as long as the process. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline const char* MAKEINTRESOURCEA(WORD id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif
inline bool IS_INTRESOURCE(const void* p) {
  return (reinterpret_cast<std::uintptr_t>(p) >> 16U) == 0;
}

inline const WCHAR* const RT_ICON = MAKEINTRESOURCEW(3);
inline const WCHAR* const RT_RCDATA = MAKEINTRESOURCEW(10);
inline const WCHAR* const RT_GROUP_ICON = MAKEINTRESOURCEW(14);

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HRSRC FindResourceW(HMODULE module, const WCHAR* name, const WCHAR* type);
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
// The language is ignored: each resource exists once.
HRSRC FindResourceExW(HMODULE module, const WCHAR* type, const WCHAR* name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes: read-only memory, as on Windows.
void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to release: answers FALSE, as Windows does.
BOOL FreeResource(HGLOBAL loaded);

inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

namespace kelvo::win {

// One embedded resource as the generated code describes it: a type and an id, each a text (when
// the name is not null) or a number, and the bytes between begin and end.
struct EmbeddedResource {
  const char* type_name;
  unsigned type_number;
  const char* id_name;
  unsigned id_number;
  const unsigned char* begin;
  const unsigned char* end;
};

// Adds a resource to the process's table when the program starts (a static object of the
// generated source). A later registration of the same type and id replaces an earlier one.
class ResourceRegistration {
 public:
  explicit ResourceRegistration(const EmbeddedResource& resource);
};

}  // namespace kelvo::win
