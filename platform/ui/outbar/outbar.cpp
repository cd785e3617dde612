// The outlook bar's window procedure.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/outbar.h"
#include "platform/ui/render.h"

namespace {

// Implements the outlook bar as a window class whose state, a Bar, hangs from the window's extra
// bytes from WM_NCCREATE to WM_NCDESTROY. The OBM_ messages read or change that state, and changes
// that affect the picture invalidate the window. Painting and clicking both derive their
// rectangles from a Layout computed afresh from the client size, the selection and the icon size.
// A click updates the selection before it notifies the target window, so a handler that asks the
// bar gets the new selection.
constexpr int kHeader = 24;       // folder header height, px
constexpr int kItemsTop = 8;      // gap above the first item
constexpr int kCaption = 18;      // caption line below an icon
constexpr int kItemGap = 10;

struct Folder {
  std::u16string caption;
  LPARAM data;
  struct Item {
    std::u16string caption;
    int image;
    LPARAM data;
  };
  std::vector<Item> items;
};

// The first folder added selects itself, so folder is -1 just while there are no folders. The item
// index belongs to the selected folder and goes back to -1 when a folder is selected.
struct Bar {
  std::vector<Folder> folders;
  int folder = -1;  // selected
  int item = -1;    // selected in the selected folder
  HIMAGELIST large = nullptr, small = nullptr;
  HWND notify = nullptr;
};

Bar* BarOf(HWND hwnd) { return reinterpret_cast<Bar*>(GetWindowLongPtrW(hwnd, 0)); }

// A null or unknown list leaves cx and cy alone, so the small list is tried next and 32 remains
// when neither answers. The height serves as the side of the icon's square.
int IconSize(const Bar& bar) {
  int cx = 32, cy = 32;
  if (!ImageList_GetIconSize(bar.large, &cx, &cy)) ImageList_GetIconSize(bar.small, &cx, &cy);
  return cy;
}

struct Layout {
  RECT client;
  int itemsTop, itemsBottom, cell, icon;
  RECT Header(const Bar& bar, int i) const {
    const int n = static_cast<int>(bar.folders.size());
    // With three folders, folder 1 selected and a client height of 400, headers 0 and 1 start at 0
    // and 24, and header 2 at 400 - (3 - 2) * 24 = 376.
    const int top = i <= bar.folder ? i * kHeader : client.bottom - (n - i) * kHeader;
    return {0, top, client.right, top + kHeader};
  }
  RECT Icon(int j) const {
    const int top = itemsTop + kItemsTop + j * cell;
    return {(client.right - icon) / 2, top, (client.right - icon) / 2 + icon, top + icon};
  }
  RECT Caption(int j) const {
    const RECT i = Icon(j);
    return {0, i.bottom + 2, client.right, i.bottom + 2 + kCaption};
  }
};

Layout LayoutOf(HWND hwnd, const Bar& bar) {
  Layout l{};
  GetClientRect(hwnd, &l.client);
  const int n = static_cast<int>(bar.folders.size());
  l.itemsTop = (bar.folder + 1) * kHeader;
  l.itemsBottom = l.client.bottom - (n - bar.folder - 1) * kHeader;
  l.icon = IconSize(bar);
  // Icon, 2 pixels of space, caption line and gap: a 48-pixel icon gives 48 + 2 + 18 + 10 = 78.
  // The 2 must agree with the offset in Caption.
  l.cell = l.icon + 2 + kCaption + kItemGap;
  return l;
}

void Notify(HWND hwnd, Bar& bar, WPARAM code, int index, const std::u16string& text, bool folder) {
  // The structure lives on this stack frame and its text points into the bar's string.
  // SendMessageW returns after the target has handled the message, so both last for the call.
  OUTBARINFO info{index, text.c_str(), folder};
  HWND target = bar.notify ? bar.notify : GetParent(hwnd);
  if (target) SendMessageW(target, OBWM_NOTIFY, code, reinterpret_cast<LPARAM>(&info));
}

// Headers are tested before items. A hit on the selected folder's own header ends the search
// without a change or a notification.
void Click(HWND hwnd, Bar& bar, POINT p) {
  if (bar.folder < 0) return;
  const Layout l = LayoutOf(hwnd, bar);
  for (int i = 0; i < static_cast<int>(bar.folders.size()); ++i) {
    const RECT h = l.Header(bar, i);
    if (!PtInRect(&h, p)) continue;
    if (i != bar.folder) {
      bar.folder = i;
      // The old index counted items of the folder just left, so it must not carry over.
      bar.item = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, bar, OBN_FOLDERCHANGE, i, bar.folders[i].caption, true);
    }
    return;
  }
  const auto& items = bar.folders[bar.folder].items;
  for (int j = 0; j < static_cast<int>(items.size()); ++j) {
    const RECT icon = l.Icon(j), caption = l.Caption(j);
    if (icon.bottom > l.itemsBottom) break;
    if (!PtInRect(&icon, p) && !PtInRect(&caption, p)) continue;
    bar.item = j;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, bar, OBN_ITEMCLICK, j, items[j].caption, false);
    return;
  }
}

void Paint(HWND hwnd, Bar& bar) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  const Layout l = LayoutOf(hwnd, bar);
  HBRUSH back = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &l.client, back);
  DeleteObject(back);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(bar.folders.size()); ++i) {
    RECT h = l.Header(bar, i);
    FillRect(dc, &h, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &h, GetSysColorBrush(COLOR_BTNSHADOW));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, bar.folders[i].caption.c_str(), -1, &h, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (bar.folder >= 0) {
    // An item with image -1, or a bar without lists, still gets its caption: ImageList_Draw
    // answers FALSE for these and draws nothing.
    HIMAGELIST images = bar.large ? bar.large : bar.small;
    const auto& items = bar.folders[bar.folder].items;
    SetTextColor(dc, RGB(255, 255, 255));
    for (int j = 0; j < static_cast<int>(items.size()); ++j) {
      const RECT icon = l.Icon(j);
      RECT caption = l.Caption(j);
      // Items run downwards, so once one caption would reach into the bottom headers, the later
      // ones would too.
      if (caption.bottom > l.itemsBottom) break;
      if (j == bar.item) {
        // The frame lies 2 pixels outside the icon, so the picture does not cover it.
        const RECT mark{icon.left - 2, icon.top - 2, icon.right + 2, icon.bottom + 2};
        FrameRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      }
      ImageList_Draw(images, items[j].image, dc, icon.left, icon.top, ILD_TRANSPARENT);
      DrawTextW(dc, items[j].caption.c_str(), -1, &caption, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK OutlookBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before WM_NCCREATE, since window extra bytes start as zero, and again after WM_NCDESTROY;
  // messages that arrive then get the default handling.
  Bar* bar = BarOf(hwnd);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new Bar));
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
      delete bar;
      SetWindowLongPtrW(hwnd, 0, 0);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    default: break;
  }
  if (!bar) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The index is unsigned, so -1 passed as a WPARAM becomes a huge number and fails the same range
  // test as an index past the end.
  const auto folderAt = [&](WPARAM i) -> Folder* {
    return i < bar->folders.size() ? &bar->folders[i] : nullptr;
  };
  switch (message) {
    case OBM_ADDFOLDER: {
      bar->folders.push_back({lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", static_cast<LPARAM>(wParam), {}});
      if (bar->folder < 0) bar->folder = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(bar->folders.size()) - 1;
    }
    case OBM_ADDITEM: {
      Folder* f = folderAt(wParam);
      const auto* item = reinterpret_cast<const OUTBARITEM*>(lParam);
      if (!f || !item) return -1;
      f->items.push_back({item->caption ? item->caption : u"", item->image, item->data});
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(f->items.size()) - 1;
    }
    case OBM_GETFOLDERCOUNT: return static_cast<LRESULT>(bar->folders.size());
    case OBM_GETFOLDERDATA: return folderAt(wParam) ? folderAt(wParam)->data : -1;
    case OBM_SETSELFOLDER:
      if (!folderAt(wParam)) return -1;
      bar->folder = static_cast<int>(wParam);
      bar->item = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case OBM_GETSELFOLDER: return bar->folder;
    case OBM_GETITEMCOUNT: return folderAt(wParam) ? static_cast<LRESULT>(folderAt(wParam)->items.size()) : -1;
    case OBM_GETITEMDATA: {
      Folder* f = folderAt(wParam);
      const auto j = static_cast<std::size_t>(lParam);
      return f && j < f->items.size() ? f->items[j].data : -1;
    }
    case OBM_GETITEMTEXT: {
      Folder* f = folderAt(wParam);
      auto* out = reinterpret_cast<OUTBARTEXT*>(lParam);
      if (!f || !out || out->item < 0 || static_cast<std::size_t>(out->item) >= f->items.size() ||
          !out->buffer || out->size <= 0) {
        return -1;
      }
      const std::u16string& text = f->items[out->item].caption;
      // Leaves room for the terminating null: with size 8, the 11 characters of "Measurement"
      // become n = 7, "Measure", and the null goes to index 7.
      const std::size_t n = std::min<std::size_t>(text.size(), out->size - 1);
      std::copy_n(text.begin(), n, out->buffer);
      out->buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case OBM_SETSELITEM: {
      // With no folder selected, -1 turns into an out-of-range index and the message answers -1.
      Folder* f = folderAt(static_cast<WPARAM>(bar->folder));
      if (!f || wParam >= f->items.size()) return -1;
      bar->item = static_cast<int>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case OBM_GETSELITEM: return bar->item;
    // A wParam other than OBIL_LARGE sets the small list. The bar stores the handle and does not
    // destroy the list.
    case OBM_SETIMAGELIST:
      (wParam == OBIL_LARGE ? bar->large : bar->small) = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case OBM_SETNOTIFYWINDOW: bar->notify = reinterpret_cast<HWND>(wParam); return 0;
    case WM_LBUTTONUP:
      Click(hwnd, *bar, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_PAINT: Paint(hwnd, *bar); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Registration runs during static initialisation, before main creates windows. The extra bytes
// hold the Bar pointer that BarOf reads at offset 0, and CS_GLOBALCLASS lets other modules create
// the window.
[[maybe_unused]] const bool outlookBarRegistered = [] {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = OutlookBarProc;
  wc.cbWndExtra = sizeof(void*);
  wc.lpszClassName = WC_OUTLOOKBARW;
  return RegisterClassExW(&wc) != 0;
}();

}  // namespace
