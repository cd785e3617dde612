/*
 * Shows the property pages of one or more objects stacked in a single modal dialog with OK and
 * Cancel. ShowPropertyPagesOf asks an object for its page CLSIDs and passes them to
 * OleCreatePropertyFrame, which creates and measures the pages, builds the frame around them and
 * runs the modal loop. FrameProc reaches the same page list through the frame's DWLP_USER slot and
 * applies or drops the edits when a button is pressed.
 */
#include "platform/ui/olectl/propertyframe.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace {

constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// Room for both buttons with a margin on each side and between them: 2 * 75 + 3 * 7 = 171 pixels.
constexpr int kMinimumWidth = 2 * kButtonWidth + 3 * kMargin;

// Lives on OleCreatePropertyFrame's stack, so the pointer in the frame is valid only until that
// function returns.
struct FramePages {
  std::vector<CComPtr<IPropertyPage>> pages;
};

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  auto* state = reinterpret_cast<FramePages*>(GetWindowLongPtrW(frame, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDOK:
      // Dirty pages are applied before the first one is deactivated, so they can still read their
      // windows.
      for (auto& page : state->pages) {
        if (page->IsPageDirty() == S_OK) page->Apply();
      }
      for (auto& page : state->pages) page->Deactivate();
      EndDialog(frame, IDOK);
      return TRUE;
    case IDCANCEL:
      for (auto& page : state->pages) page->Deactivate();
      EndDialog(frame, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// For a child window the menu argument carries the control id, which FrameProc gets back in the
// low word of wParam.
HWND Button(HWND frame, int id, const char16_t* text, DWORD style, int x, int y) {
  return CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, kButtonWidth,
                         kButtonHeight, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace

// Pages are created, bound and measured before the frame exists, so a failure there returns
// without showing a window and the smart pointers release what was made. S_OK is returned for OK
// and Cancel alike.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID, DWORD, void*) {
  if (objectCount == 0 || !objects || pageCount == 0 || !pages) return E_INVALIDARG;
  FramePages state;
  std::vector<SIZE> sizes;
  for (ULONG i = 0; i < pageCount; ++i) {
    CComPtr<IPropertyPage> page;
    HRESULT hr = CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  reinterpret_cast<void**>(&page.p));
    if (FAILED(hr)) return hr;
    hr = page->SetObjects(objectCount, objects);
    if (FAILED(hr)) return hr;
    PROPPAGEINFO info{};
    hr = page->GetPageInfo(&info);
    if (FAILED(hr)) return hr;
    // The strings are not used, but they are task memory that the caller owns; CoTaskMemFree
    // accepts null.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    // sizes and state.pages grow together, so index i means the same page in both.
    sizes.push_back(info.size);
    state.pages.push_back(page);
  }

  // The widest page sets the width and the heights add up. Pages of 200x100 and 300x80 give width
  // 300 + 14 = 314 and height 7 + 107 + 87 = 201, plus 30 for the button row, 231 in all.
  int width = kMinimumWidth, height = kMargin;
  for (const SIZE& s : sizes) {
    width = std::max<int>(width, s.cx + 2 * kMargin);
    height += s.cy + kMargin;
  }
  height += kButtonHeight + kMargin;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT frameRect{0, 0, width, height};
  // Adds caption and borders, so that the client area keeps the computed size.
  AdjustWindowRectEx(&frameRect, style, FALSE, WS_EX_DLGMODALFRAME);
  const std::u16string title = std::u16string(caption ? caption : u"") + u" Properties";
  HWND frame = CreateWindowExW(WS_EX_DLGMODALFRAME, WC_DIALOG, title.c_str(), style, static_cast<int>(x),
                               static_cast<int>(y), frameRect.right - frameRect.left,
                               frameRect.bottom - frameRect.top, owner, nullptr, nullptr, nullptr);
  if (!frame) return E_FAIL;
  // The state must be stored before FrameProc is installed, since its button handling dereferences
  // it.
  SetWindowLongPtrW(frame, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
  SetWindowLongPtrW(frame, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&FrameProc));
  int top = kMargin;
  for (std::size_t i = 0; i < state.pages.size(); ++i) {
    const RECT place{kMargin, top, kMargin + sizes[i].cx, top + sizes[i].cy};
    state.pages[i]->Activate(frame, &place, TRUE);
    top += sizes[i].cy + kMargin;
  }
  // After the loop, top lies one margin below the last page. At width 314 the buttons start at 150
  // and 232, which leaves 7 pixels between them and at the right edge.
  Button(frame, IDOK, u"OK", BS_DEFPUSHBUTTON, width - 2 * (kButtonWidth + kMargin), top);
  Button(frame, IDCANCEL, u"Cancel", BS_PUSHBUTTON, width - kButtonWidth - kMargin, top);
  platform::ui::RunModalLoop(frame, owner, [frame](MSG& msg) { return IsDialogMessageW(frame, &msg) != FALSE; });
  for (auto& page : state.pages) page->Deactivate();  // a loop that a quit message ended
  return S_OK;
}

namespace platform::olectl {

// S_FALSE means there was nothing to show: the object has no ISpecifyPropertyPages or lists no
// pages. Once GetPages succeeds, the array belongs to this function and is freed on both paths.
HRESULT ShowPropertyPagesOf(IUnknown* object, HWND owner, const char16_t* caption) {
  if (!object) return E_POINTER;
  CComQIPtr<ISpecifyPropertyPages> specify(object);
  if (!specify) return S_FALSE;
  CAUUID pages{};
  HRESULT hr = specify->GetPages(&pages);
  if (FAILED(hr)) return hr;
  if (pages.cElems == 0) {
    CoTaskMemFree(pages.pElems);
    return S_FALSE;
  }
  IUnknown* objects[] = {object};
  hr = OleCreatePropertyFrame(owner, 0, 0, caption, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  return hr;
}

}  // namespace platform::olectl
