// Menus, headless: a window's system menu holds the items a program appends to it; choosing one
// reaches the window as WM_SYSCOMMAND with the item's id (the test driver chooses by posting it).
#pragma once

#include "platform/ui/window.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;

// The window's system menu, made on first use with the standard items (restore, move, size,
// minimise, maximise, a separator, close); `revert` TRUE puts it back to those and gives null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) { return AppendMenuW(menu, flags, id, text); }
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) { return AppendMenuA(menu, flags, id, text); }
int GetMenuItemCount(HMENU menu);
// The id of the item at `position`, 0 for a separator, -1 outside the menu.
UINT GetMenuItemID(HMENU menu, int position);
// The item's text (by id or by position); its length.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int size, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
