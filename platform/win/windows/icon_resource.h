// Icons loaded from the executable's resources (LoadIcon, LoadImage with IMAGE_ICON). An icon
// resource holds an image file that gdk-pixbuf reads (PNG, ICO, ...), embedded with
// kelvo_embed_resource as RT_GROUP_ICON or RT_ICON. The window layer (WM_SETICON) and the tray
// read an icon's pixels through IconPixbuf. Thread-safe; icons from LoadIcon and LR_SHARED live
// until the process ends, others until DestroyIcon.
#pragma once

#include "platform/win/system/resources.h"
#include "platform/win/win_types.h"

using GdkPixbuf = struct _GdkPixbuf;

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;

// Null with ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND when there is no such
// icon, or ERROR_INVALID_DATA when its bytes are not an image.
HICON LoadIconW(HINSTANCE instance, const WCHAR* name);
// Only IMAGE_ICON is offered. A non-zero size scales the image to it.
HANDLE LoadImageW(HINSTANCE instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);

namespace kelvo::win {

// The icon's image (owned by the icon: add a reference to keep it longer), or null for an icon
// that is not one of ours.
GdkPixbuf* IconPixbuf(HICON icon);

}  // namespace kelvo::win
