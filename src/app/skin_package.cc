/*
 * Finds the embedded zip, turns it into a pointer and a size, and gives both to the skin library.
 */
#include "src/app/skin_package.h"

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/system/resources.h"

namespace kelvo::app {

bool LoadSkinPackage() {
  HMODULE module = CPaintManagerUI::GetResourceDll();
  HRSRC resource =
      FindResourceW(module, MAKEINTRESOURCEW(static_cast<WORD>(kSkinResourceId)), u"ZIPRES");
  if (resource == nullptr)
    return false;
  HGLOBAL loaded = LoadResource(module, resource);
  const DWORD size = SizeofResource(module, resource);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  // SizeofResource answers 0 when it fails, so a failed size query and an empty resource both
  // leave here.
  if (bytes == nullptr || size == 0)
    return false;
  // The library keeps its own copy for the life of the process.
  const bool ok = CPaintManagerUI::SetResourceZip(bytes, size);
  FreeResource(loaded);
  return ok;
}

}  // namespace kelvo::app
