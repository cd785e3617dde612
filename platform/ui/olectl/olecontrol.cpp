/*
 * Gives a control its window, its size and its painting while a container drives it through COM
 * calls. Activation verbs lead from DoVerb to ActivateInPlace, which creates a child window and
 * stores the object's pointer in it, so that Procedure can pass messages to WindowProc. Painting
 * through the window and Draw on a foreign DC meet in OnDraw. The extent, the enabled flag and the
 * stock texts live in the object, so they can be set before a window exists and outlast it. The
 * container should set the client site before activation, because place and parent may come from
 * it.
 */
#include "platform/ui/olectl/olecontrol.h"

#include "platform/oleaut/variant.h"
#include "platform/ui/olectl/propertyframe.h"
#include "platform/ui/render.h"

namespace {

constexpr const char16_t* kWindowClass = u"QuorinOleControl";

// The function-local static makes registration run once per process, and a failed attempt is not
// repeated. The class procedure is DefWindowProcW because messages sent during CreateWindowExW
// arrive before the window knows its control.
void RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

COleControl::COleControl() = default;

COleControl::~COleControl() {
  // The derived part is already destroyed here, so messages sent by DestroyWindow reach this
  // class's WindowProc and not an override.
  if (hwnd_) DestroyWindow(hwnd_);
}

void COleControl::OnDraw(HDC, const RECT&, const RECT&) {}

// The reference in self keeps the control alive while the modal frame runs. The cast picks one of
// the three interface bases, since an unqualified QueryInterface would be ambiguous. S_FALSE, the
// answer for a control without pages, becomes S_OK.
HRESULT COleControl::OnProperties() {
  ++propertiesShown_;
  CComPtr<IUnknown> self;
  if (FAILED(static_cast<IOleObject*>(this)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self.p)))) {
    return S_OK;
  }
  HWND owner = hwnd_ ? GetAncestor(hwnd_, GA_ROOT) : nullptr;
  const HRESULT hr =
      platform::olectl::ShowPropertyPagesOf(self, owner, caption_.empty() ? u"Control" : caption_.c_str());
  return FAILED(hr) ? hr : S_OK;
}

LRESULT COleControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // An empty update rectangle is replaced by the whole client area, so OnDraw is not asked to
    // draw nothing.
    OnDraw(dc, client, IsRectEmpty(&ps.rcPaint) ? client : ps.rcPaint);
    EndPaint(hwnd_, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Windows whose user data is null get default handling. On WM_NCDESTROY both links, window to
// object and object to window, are cut before the site is called, so a call back into the control
// finds no window. Overrides of WindowProc do not receive that message.
LRESULT CALLBACK COleControl::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<COleControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!control) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    control->hwnd_ = nullptr;
    // Destroyed with its parent: the site learns that the control is no longer in place.
    CComQIPtr<IOleInPlaceSite> inPlace(control->site_.p);
    if (inPlace) inPlace->OnInPlaceDeactivate();
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return control->WindowProc(message, wParam, lParam);
}

// Rounding in both conversions lets pixel sizes survive the round trip: 100 pixels are stored as
// 2646 HIMETRIC, and (2646 * 96 + 1270) / 2540 gives 100 again.
SIZE COleControl::GetControlSize() const {
  return {HimetricToPixels(extent_.cx), HimetricToPixels(extent_.cy)};
}

// SetExtent's result is dropped, so a negative width or height leaves the old size without notice.
void COleControl::SetControlSize(int width, int height) {
  SIZEL size{PixelsToHimetric(width), PixelsToHimetric(height)};
  SetExtent(DVASPECT_CONTENT, &size);
}

void COleControl::InvalidateControl() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

HRESULT COleControl::get_Caption(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocStringLen(caption_.data(), static_cast<UINT>(caption_.size()));
  return S_OK;
}
HRESULT COleControl::put_Caption(BSTR value) {
  // Copying by SysStringLen keeps embedded null characters; a null BSTR counts as the empty
  // string.
  caption_ = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
  InvalidateControl();
  return S_OK;
}
HRESULT COleControl::get_Text(BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
  return S_OK;
}
HRESULT COleControl::put_Text(BSTR value) {
  text_ = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
  InvalidateControl();
  return S_OK;
}
HRESULT COleControl::get_Enabled(SHORT* value) {
  if (!value) return E_POINTER;
  *value = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
// Without a window only the flag changes, and ActivateInPlace applies it later. Any value other
// than VARIANT_FALSE enables.
HRESULT COleControl::put_Enabled(SHORT value) {
  enabled_ = value != VARIANT_FALSE;
  if (hwnd_) EnableWindow(hwnd_, enabled_);
  return S_OK;
}

HRESULT COleControl::SetClientSite(IOleClientSite* site) {
  site_ = site;
  return S_OK;
}

HRESULT COleControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_.p;
  // The caller receives its own reference and must release it; without a site the answer is null
  // with S_OK.
  if (*site) (*site)->AddRef();
  return S_OK;
}

// The save option is ignored. The window goes first, while the site is still held.
HRESULT COleControl::Close(DWORD) {
  InPlaceDeactivate();
  site_.Release();
  return S_OK;
}

// An existing window is left where it is, even if a new position is given. Otherwise the place
// comes from the caller, then from the site, and last from the extent at 0,0; a parent passed in
// takes precedence over the site's.
HRESULT COleControl::ActivateInPlace(HWND parent, const RECT* position) {
  if (hwnd_) return S_OK;
  CComQIPtr<IOleInPlaceSite> inPlace(site_.p);
  RECT place{0, 0, HimetricToPixels(extent_.cx), HimetricToPixels(extent_.cy)};
  if (position) {
    place = *position;
  } else if (inPlace) {
    RECT clip{};
    inPlace->GetWindowContext(&place, &clip);
  }
  if (!parent && inPlace) inPlace->GetWindow(&parent);
  if (!parent) return E_UNEXPECTED;
  if (inPlace && inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;
  RegisterWindowClass();
  HWND hwnd = CreateWindowExW(0, kWindowClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                              place.left, place.top, place.right - place.left,
                              place.bottom - place.top, parent, nullptr, nullptr, nullptr);
  if (!hwnd) return E_FAIL;
  // hwnd_ and the user data must be set before the procedure is swapped, because Procedure needs
  // the pointer and WindowProc uses hwnd_.
  hwnd_ = hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
  if (!enabled_) EnableWindow(hwnd, FALSE);
  extent_ = {PixelsToHimetric(place.right - place.left), PixelsToHimetric(place.bottom - place.top)};
  // The control's own creation step (WM_CREATE in its procedure) runs now that its procedure is
  // in place.
  if (WindowProc(WM_CREATE, 0, 0) == -1) {
    // This passes through Procedure, whose WM_NCDESTROY branch resets hwnd_.
    DestroyWindow(hwnd);
    return E_FAIL;
  }
  // The size message sent during creation went to the class's default procedure, so the control
  // gets one here. A place 200 wide and 50 high arrives as low word 200, high word 50.
  WindowProc(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(place.right - place.left),
                                    static_cast<WORD>(place.bottom - place.top)));
  if (inPlace) inPlace->OnInPlaceActivate();
  return S_OK;
}

HRESULT COleControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                            const RECT* position) {
  // A site passed with the verb is adopted only when none is set.
  if (site && !site_) site_ = site;
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE: return ActivateInPlace(parent, position);
    case OLEIVERB_HIDE:
      if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
      return S_OK;
    case OLEIVERB_PROPERTIES: return OnProperties();
    // Unsupported negative verbs, such as OLEIVERB_OPEN, fail; unknown positive ones return a
    // success code that marks the verb as invalid.
    default: return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
  }
}

HRESULT COleControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // Bad sizes are rejected before the extent changes; zero is allowed.
  if (!size || size->cx < 0 || size->cy < 0) return E_INVALIDARG;
  extent_ = *size;
  if (hwnd_) {
    SetWindowPos(hwnd_, nullptr, 0, 0, HimetricToPixels(size->cx), HimetricToPixels(size->cy),
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  return S_OK;
}

HRESULT COleControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}

HRESULT COleControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? MiscStatus() : 0;
  return S_OK;
}

HRESULT COleControl::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = hwnd_;
  return hwnd_ ? S_OK : E_FAIL;
}

// Clearing the user data first keeps Procedure from reporting to the site, which hears only of
// windows destroyed from outside. It also means that WindowProc sees no destroy messages on this
// path, so overrides cannot rely on WM_DESTROY for cleanup.
HRESULT COleControl::InPlaceDeactivate() {
  if (!hwnd_) return S_OK;
  HWND hwnd = hwnd_;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
  return S_OK;
}

HRESULT COleControl::SetObjectRects(const RECT* position, const RECT*) {
  if (!position) return E_INVALIDARG;
  const int w = position->right - position->left, h = position->bottom - position->top;
  // The extent follows the rectangle even without a window, so a later activation without a place
  // uses it. The clip rectangle is ignored.
  extent_ = {PixelsToHimetric(w), PixelsToHimetric(h)};
  if (hwnd_) MoveWindow(hwnd_, position->left, position->top, w, h, TRUE);
  return S_OK;
}

HRESULT COleControl::Draw(DWORD aspect, LONG, void*, void*, HDC, HDC drawDC, const RECTL* bounds,
                          const RECTL*, BOOL (*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!drawDC || !bounds) return E_INVALIDARG;
  const RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
  // There is no update region here, so the full bounds also serve as the invalid part.
  OnDraw(drawDC, r, r);
  return S_OK;
}
