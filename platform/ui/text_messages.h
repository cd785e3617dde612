// The messages whose text a window procedure gets in its own form: a narrow (UTF-8) procedure
// sent a message through a wide function, or the other way round, gets the text converted,
// and a length or a copied text comes back in the sender's units. Messages carrying records
// with texts have separate narrow and wide ids instead (LVM_INSERTITEMA/W, ...).
//
//   text in lParam:          WM_SETTEXT, EM_REPLACESEL, CB_ADDSTRING, CB_INSERTSTRING,
//                            CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_DIR
//   buffer in lParam, size in wParam:  WM_GETTEXT
//   buffer in lParam, item in wParam:  CB_GETLBTEXT (with CB_GETLBTEXTLEN)
//   lengths:                 WM_GETTEXTLENGTH, CB_GETLBTEXTLEN
//   names in CREATESTRUCT:   WM_NCCREATE, WM_CREATE
#pragma once

#include "platform/ui/window.h"

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTA = CREATESTRUCTA*;
