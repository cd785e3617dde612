// Drawing that belongs to the window layer: rectangles filled with brushes or system colours,
// icons, pictures from module resources (platform/resources/find_resource.h), the system
// colour brushes.
#pragma once

#include "platform/ui/controls.h"  // IMAGE_BITMAP, IMAGE_ICON
#include "platform/ui/gdi/wingdi.h"

// A system colour index + 1 stands for its brush, as in window class backgrounds.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// The focus rectangle: every other pixel of the rectangle's one-pixel frame inverted (drawn
// twice, it is gone).
BOOL DrawFocusRect(HDC hdc, const RECT* rect);
// One brush per system colour, never deleted.
HBRUSH GetSysColorBrush(int index);

// Icons: a picture with its transparency. DrawIcon draws it at its own size.
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;  // white where transparent; may be null
  HBITMAP hbmColor;
};
HICON CreateIconIndirect(ICONINFO* info);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// Draws picture `index` of an image list (platform/ui/commctrl.h) at its size with its top-left
// corner at (x, y): an icon scaled to the list's size with its transparency, a bitmap's first
// cx x cy pixels without the pixels its mask (white) or mask colour hides.
struct ImageList;
constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001;
BOOL ImageList_Draw(ImageList* list, int index, HDC dc, int x, int y, UINT style);

// RT_BITMAP bitmaps and RT_GROUP_ICON icon files of a module. A null module means the program,
// except for LoadIcon, where it names the system's icons (IDI_*). Null with the resource
// functions' last error when there is no such resource, ERROR_INVALID_DATA when its bytes are
// not a picture.

constexpr UINT LR_DEFAULTCOLOR = 0x0, LR_DEFAULTSIZE = 0x40, LR_SHARED = 0x8000,
               LR_CREATEDIBSECTION = 0x2000;
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// A bitmap scaled to width x height (nearest pixel) when both are given; an icon's nearest
// picture scaled likewise (32 x 32 when none is given). LR_SHARED icons and bitmaps are loaded
// once and never destroyed.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
// 32 x 32, shared.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
inline HBITMAP LoadBitmap(HINSTANCE i, LPCSTR n) { return LoadBitmapA(i, n); }
inline HBITMAP LoadBitmap(HINSTANCE i, LPCWSTR n) { return LoadBitmapW(i, n); }
inline HANDLE LoadImage(HINSTANCE i, LPCSTR n, UINT t, int w, int h, UINT f) {
  return LoadImageA(i, n, t, w, h, f);
}
inline HANDLE LoadImage(HINSTANCE i, LPCWSTR n, UINT t, int w, int h, UINT f) {
  return LoadImageW(i, n, t, w, h, f);
}
inline HICON LoadIcon(HINSTANCE i, LPCSTR n) { return LoadIconA(i, n); }
inline HICON LoadIcon(HINSTANCE i, LPCWSTR n) { return LoadIconW(i, n); }
// The system's icons, as numbers for LoadIcon's name.
constexpr WORD IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_ERROR = IDI_HAND,
               IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515, IDI_WARNING = IDI_EXCLAMATION,
               IDI_ASTERISK = 32516, IDI_INFORMATION = IDI_ASTERISK;
