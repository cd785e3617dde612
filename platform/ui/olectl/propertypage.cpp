/*
 * Turns a module's dialog template and a string resource into a page that a property frame can
 * host. GetPageInfo reads both resources and makes no window, so a frame can lay the page out
 * before it calls Activate. hwnd_ is the only state that changes: null while inactive, set by
 * Activate, cleared by Deactivate, which the destructor also runs.
 */
#include "platform/ui/olectl/propertypage.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/com/objbase.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/find_resource.h"
#include "platform/resources/resources.h"
#include "platform/ui/dialog.h"

namespace {

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The size of the module's dialog template in pixels; 0 x 0 when it has none.
SIZE TemplateSize(HINSTANCE module, UINT dialogId) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(dialogId), MAKEINTRESOURCEW(5));  // RT_DIALOG
  if (!found) return {0, 0};
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  std::string error;
  const auto dialog = platform::resources::DecodeDialogTemplate(
      std::string_view(bytes, SizeofResource(module, found)), error);
  if (!dialog) return {0, 0};
  RECT r{0, 0, static_cast<LONG>(dialog->rect.cx), static_cast<LONG>(dialog->rect.cy)};
  // Dialog units become pixels here: the tests expect 375 x 101 for a template of 250 x 62.
  MapDialogRect(nullptr, &r);
  return {r.right, r.bottom};
}

}  // namespace

COlePropertyPage::~COlePropertyPage() { Deactivate(); }

HRESULT COlePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  LPCWSTR caption = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself, which need
  // not end in a null; hence the copy by length. A missing string gives length 0 and an empty
  // title.
  const int length = LoadStringW(module_, captionId_, reinterpret_cast<LPWSTR>(&caption), 0);
  auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<SIZE_T>(length) + 1) * sizeof(OLECHAR)));
  if (!title) return E_OUTOFMEMORY;
  if (length > 0) std::memcpy(title, caption, static_cast<std::size_t>(length) * sizeof(OLECHAR));
  title[length] = 0;
  *info = PROPPAGEINFO{sizeof(PROPPAGEINFO), title, TemplateSize(module_, dialogId_), nullptr, nullptr, 0};
  return S_OK;
}

HRESULT COlePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  return count > 0 && !objects ? E_POINTER : S_OK;
}

HRESULT COlePropertyPage::Activate(HWND parent, const RECT* rect, BOOL) {
  if (hwnd_) return E_UNEXPECTED;
  hwnd_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(dialogId_), parent, &PageProc, 0);
  if (!hwnd_) return E_FAIL;
  if (rect) MoveWindow(hwnd_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  return S_OK;
}

HRESULT COlePropertyPage::Deactivate() {
  if (hwnd_) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  return S_OK;
}
