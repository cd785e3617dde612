// Image lists and the outlook bar: a column of folders, each with a caption and a data value,
// whose selected folder shows its items (caption, image, data value) as large icons with their
// captions below. Headers of the folders up to the selected one stand at the top, the others at
// the bottom; clicking a header selects its folder, clicking an item selects it, and each tells
// the notification window (the parent unless set) with OBWM_NOTIFY.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/paint.h"

// The outlook bar's window class.
#define WC_OUTLOOKBARW u"QuorinOutlookBar"

struct OUTBARITEM {
  LPCWSTR caption;
  int image;        // index in the bar's image lists, or -1
  LPARAM data;
};
// Messages. Folder and item indexes count from 0; -1 answers a failure.
constexpr UINT OBM_ADDFOLDER = WM_USER + 0x400;     // wParam data, lParam LPCWSTR caption
constexpr UINT OBM_ADDITEM = WM_USER + 0x401;       // wParam folder, lParam OUTBARITEM*
constexpr UINT OBM_GETFOLDERCOUNT = WM_USER + 0x402;
constexpr UINT OBM_GETFOLDERDATA = WM_USER + 0x403;  // wParam folder
constexpr UINT OBM_SETSELFOLDER = WM_USER + 0x404;   // wParam folder; no notification
constexpr UINT OBM_GETSELFOLDER = WM_USER + 0x405;
constexpr UINT OBM_GETITEMCOUNT = WM_USER + 0x406;   // wParam folder
constexpr UINT OBM_GETITEMDATA = WM_USER + 0x407;    // wParam folder, lParam item
// wParam folder, lParam OUTBARTEXT*: copies the item's caption, cut to the buffer.
constexpr UINT OBM_GETITEMTEXT = WM_USER + 0x408;
constexpr UINT OBM_SETSELITEM = WM_USER + 0x409;     // wParam item of the selected folder
constexpr UINT OBM_GETSELITEM = WM_USER + 0x40A;
// wParam OBIL_LARGE or OBIL_SMALL, lParam HIMAGELIST (kept by the caller); items draw with
// the large list when there is one.
constexpr UINT OBM_SETIMAGELIST = WM_USER + 0x40B;
constexpr UINT OBM_SETNOTIFYWINDOW = WM_USER + 0x40C;  // wParam HWND
constexpr WPARAM OBIL_LARGE = 0, OBIL_SMALL = 1;
struct OUTBARTEXT {
  int item;
  LPWSTR buffer;
  int size;
};

// Sent to the notification window: wParam the code, lParam an OUTBARINFO* valid for the call.
constexpr UINT OBWM_NOTIFY = WM_USER + 0x410;
constexpr WPARAM OBN_ITEMCLICK = 1, OBN_FOLDERCHANGE = 5;
struct OUTBARINFO {
  int index;        // the item, or the folder for OBN_FOLDERCHANGE
  LPCWSTR text;     // its caption
  bool folder;
};
