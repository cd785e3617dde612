/*
 * Hosts ActiveX controls inside ordinary windows and turns their automation calls and events into
 * C++ calls. Creating a control gives it a client site, activates it in place and remembers its
 * window; Close undoes this in reverse, and also cleans up after a creation that failed halfway.
 * Method and property calls go through IDispatch, and failures come back as exceptions. Controls
 * made for dialog templates have no C++ owner, so a locked table keyed by window owns their sites
 * until the control deactivates.
 */
#include "platform/ui/olectl/controlsite.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

// The base class is initialised first, so it reads `description` before the member takes its
// contents.
COleDispatchException::COleDispatchException(HRESULT hr, std::u16string source,
                                             std::u16string description)
    : std::runtime_error("dispatch call failed: " + platform::Utf16ToUtf8(description)),
      m_scError(hr), m_strSource(std::move(source)), m_strDescription(std::move(description)) {}

HRESULT CEventSink::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // The control asks for the event interface by its own id; a dispatch interface is called through
  // IDispatch::Invoke, so the same pointer answers for it.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CEventSink::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

// The handler gets the control's raw parameters, where rgvarg holds the last argument first. They
// belong to the caller and must be copied if needed after the call.
HRESULT CEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                           EXCEPINFO*, UINT*) {
  if (handler_) handler_(dispid, params);
  return S_OK;
}

// The container's side of one control: where it sits and what it may do.
class COleControlSite::Site : public CComObjectRootEx<CComSingleThreadModel>,
                              public IOleClientSite,
                              public IOleInPlaceSite {
 public:
  BEGIN_COM_MAP(Site)
    COM_INTERFACE_ENTRY(IOleClientSite)
    COM_INTERFACE_ENTRY(IOleInPlaceSite)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceSite)
  END_COM_MAP()

  HRESULT SaveObject() override { return S_OK; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  HRESULT GetWindow(HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = parent;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT GetWindowContext(RECT* position, RECT* clip) override {
    if (!position || !clip) return E_POINTER;
    *position = place;
    GetClientRect(parent, clip);
    return S_OK;
  }
  HRESULT OnInPlaceDeactivate() override {
    // Taken out first: the handler may destroy the site's owner, which clears it.
    std::function<void()> handler = std::move(onDeactivate);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; a second
    // deactivation then calls nothing.
    onDeactivate = nullptr;
    if (handler) handler();
    return S_OK;
  }
  HRESULT OnPosRectChange(const RECT* position) override {
    if (position) place = *position;
    return S_OK;
  }

  HWND parent = nullptr;
  // In client coordinates of `parent`. Resize and OnPosRectChange update it, and GetWindowContext
  // reports it to the control.
  RECT place{};
  std::function<void()> onDeactivate;
};

COleControlSite::COleControlSite() = default;

COleControlSite::~COleControlSite() { Close(); }

HRESULT COleControlSite::Create(LPCOLESTR progIdOrClsid, HWND parent, const RECT& rect, UINT id) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromString(progIdOrClsid, &clsid);
  if (FAILED(hr)) return hr;
  return Create(clsid, parent, rect, id);
}

// An object hosts one control at a time: a second Create fails with E_UNEXPECTED until Close has
// run.
HRESULT COleControlSite::Create(REFCLSID clsid, HWND parent, const RECT& rect, UINT id) {
  if (unknown_) return E_UNEXPECTED;
  if (!IsWindow(parent)) return E_INVALIDARG;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&unknown_));
  if (FAILED(hr)) return hr;
  hr = Activate(parent, rect, id);
  if (FAILED(hr)) Close();
  return hr;
}

// Expects unknown_ to be set, and leaves cleanup after a failure to Create. The client site is set
// before the verb runs, because the control looks to it for its parent window and position. S_OK
// does not promise a window: control_ stays null when the control reports none.
HRESULT COleControlSite::Activate(HWND parent, const RECT& rect, UINT id) {
  CComObjectNoLock<Site>* site = nullptr;
  HRESULT hr = CComObjectNoLock<Site>::CreateInstance(&site);
  if (FAILED(hr)) return hr;
  // This is the reference that Close releases; site_ is a raw pointer.
  site->AddRef();
  site_ = site;
  site_->parent = parent;
  site_->place = rect;
  // A failure is tolerated here: the control still runs, and InvokeHelper throws when it is used
  // without dispatch_.
  unknown_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
  CComQIPtr<IOleObject> object(unknown_.p);
  if (!object) return E_NOINTERFACE;
  if (FAILED(hr = object->SetClientSite(site_))) return hr;
  SIZEL extent{PixelsToHimetric(rect.right - rect.left), PixelsToHimetric(rect.bottom - rect.top)};
  object->SetExtent(DVASPECT_CONTENT, &extent);
  if (FAILED(hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, parent, &rect))) {
    return hr;
  }
  CComQIPtr<IOleInPlaceObject> inPlace(unknown_.p);
  if (inPlace) inPlace->GetWindow(&control_);
  // Gives the control's window the id by which GetDlgItem finds it among its parent's children.
  if (control_) SetWindowLongPtrW(control_, GWLP_ID, static_cast<LONG_PTR>(id));
  return S_OK;
}

// Throws COleDispatchException on failure. `result` must be an initialised VARIANT, since its old
// value is cleared first. The arguments are not cleared here, so the caller keeps ownership of
// them.
void COleControlSite::InvokeHelper(DISPID dispid, WORD flags, VARIANT* result,
                                   std::initializer_list<VARIANT> args) {
  if (!dispatch_) throw COleDispatchException(E_NOINTERFACE, {}, u"The control has no dispatch interface.");
  std::vector<VARIANT> reversed(args.begin(), args.end());
  // IDispatch takes arguments last to first: {1, 2} is passed with 2 in rgvarg[0] and 1 in
  // rgvarg[1].
  std::reverse(reversed.begin(), reversed.end());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in
  // rgvarg, and after the reversal the value, written last by the caller, is there.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT argErr = 0;
  VARIANT scratch;
  VariantInit(&scratch);
  if (result) VariantClear(result);
  const HRESULT hr = dispatch_->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                       result ? result : &scratch, &exception, &argErr);
  VariantClear(&scratch);
  if (SUCCEEDED(hr)) return;
  std::u16string source, description;
  HRESULT code = hr;
  if (hr == DISP_E_EXCEPTION) {
    // A server may put off filling in the details until asked, so this must run before the strings
    // are read.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    if (exception.bstrSource) source.assign(exception.bstrSource, SysStringLen(exception.bstrSource));
    if (exception.bstrDescription) {
      description.assign(exception.bstrDescription, SysStringLen(exception.bstrDescription));
    }
    // The control's own error code is more precise than DISP_E_EXCEPTION, which stays when scode
    // is zero.
    if (exception.scode) code = exception.scode;
    // The strings of EXCEPINFO belong to the caller of Invoke, so they are freed once copied.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }
  throw COleDispatchException(code, std::move(source), std::move(description));
}

// The caller keeps `cookie` and hands it to Unadvise with the same interface id. That has to
// happen before Close, after which Unadvise returns E_UNEXPECTED.
HRESULT COleControlSite::Advise(REFIID events, IUnknown* sink, DWORD* cookie) {
  if (!unknown_) return E_UNEXPECTED;
  CComQIPtr<IConnectionPointContainer> container(unknown_.p);
  if (!container) return CONNECT_E_NOCONNECTION;
  CComPtr<IConnectionPoint> point;
  HRESULT hr = container->FindConnectionPoint(events, &point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

HRESULT COleControlSite::Unadvise(REFIID events, DWORD cookie) {
  if (!unknown_) return E_UNEXPECTED;
  CComQIPtr<IConnectionPointContainer> container(unknown_.p);
  if (!container) return CONNECT_E_NOCONNECTION;
  CComPtr<IConnectionPoint> point;
  HRESULT hr = container->FindConnectionPoint(events, &point);
  if (FAILED(hr)) return hr;
  return point->Unadvise(cookie);
}

HRESULT COleControlSite::Resize(const RECT& rect) {
  if (!unknown_ || !site_) return E_UNEXPECTED;
  // Stored before the control is told, so a call back to GetWindowContext already sees the new
  // place.
  site_->place = rect;
  CComQIPtr<IOleInPlaceObject> inPlace(unknown_.p);
  if (inPlace) {
    RECT clip{};
    GetClientRect(site_->parent, &clip);
    inPlace->SetObjectRects(&rect, &clip);
  }
  CComQIPtr<IOleObject> object(unknown_.p);
  SIZEL extent{PixelsToHimetric(rect.right - rect.left), PixelsToHimetric(rect.bottom - rect.top)};
  return object ? object->SetExtent(DVASPECT_CONTENT, &extent) : S_OK;
}

HRESULT COleControlSite::DrawControl(HDC dc, const RECT& bounds) {
  CComQIPtr<IViewObject> view(unknown_.p);
  if (!view) return E_NOINTERFACE;
  const RECTL r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &r, nullptr, nullptr, 0);
}

// Has no effect before Create has made a site. The handler runs at most once, when the control
// deactivates by itself; Close drops it unused.
void COleControlSite::OnWindowGone(std::function<void()> handler) {
  if (site_) site_->onDeactivate = std::move(handler);
}

void COleControlSite::Close() {
  // Must come first: InPlaceDeactivate below can call back into the site, and the handler could
  // then destroy this object in the middle of Close.
  if (site_) site_->onDeactivate = nullptr;
  if (unknown_) {
    CComQIPtr<IOleInPlaceObject> inPlace(unknown_.p);
    if (inPlace) inPlace->InPlaceDeactivate();
    CComQIPtr<IOleObject> object(unknown_.p);
    if (object) {
      object->Close(OLECLOSE_NOSAVE);
      // Makes the control let go of the site before the site's own reference is released.
      object->SetClientSite(nullptr);
    }
  }
  control_ = nullptr;
  dispatch_.Release();
  unknown_.Release();
  if (site_) {
    // Site inherits Release through two interfaces, so the cast picks one.
    static_cast<IOleClientSite*>(site_)->Release();
    site_ = nullptr;
  }
}

namespace platform::olectl {

namespace {

// Owns the sites of template controls, keyed by the control's window; `lock` guards the map.
struct TemplateSites {
  std::mutex lock;
  std::map<HWND, std::unique_ptr<COleControlSite>> sites;
};

TemplateSites& Sites() {
  // Never deleted, so no site is torn down by static destruction when the process exits.
  static TemplateSites* sites = new TemplateSites;
  return *sites;
}

// A control that activates without a window also gives null, though `*result` then holds a success
// code; its site is closed on return.
HWND CreateSiteControl(HWND dialog, REFCLSID clsid, const RECT& rect, UINT id, HRESULT* result) {
  auto site = std::make_unique<COleControlSite>();
  *result = site->Create(clsid, dialog, rect, id);
  if (FAILED(*result) || !site->GetControlHwnd()) return nullptr;
  HWND control = site->GetControlHwnd();
  // Taken before the move below, which empties `site`. The entry is in the map before the handler
  // is set, so the handler can find it.
  COleControlSite* raw = site.get();
  {
    TemplateSites& all = Sites();
    std::lock_guard guard(all.lock);
    all.sites[control] = std::move(site);
  }
  // The control's window goes with the dialog, and the site with the window.
  raw->OnWindowGone([control] {
    // Declared before the guard, so it is destroyed after the lock is released. Closing the site
    // calls into the control, which may come back to this table, and the mutex is not recursive.
    std::unique_ptr<COleControlSite> gone;
    TemplateSites& all = Sites();
    std::lock_guard guard(all.lock);
    auto it = all.sites.find(control);
    if (it == all.sites.end()) return;
    gone = std::move(it->second);
    all.sites.erase(it);
  });
  return control;
}

// The dialogs' maker for ActiveX items of templates.
HWND TemplateItem(HWND dialog, const GUID& clsid, int id, DWORD style, const RECT& rect,
                  std::string& error) {
  HRESULT hr = S_OK;
  HWND control = CreateSiteControl(dialog, clsid, rect, static_cast<UINT>(id), &hr);
  if (!control) {
    char text[64];
    std::snprintf(text, sizeof text, "the control cannot be made (0x%08X)", static_cast<unsigned>(hr));
    error = text;
    return nullptr;
  }
  // The style is not passed to the creation above, so an item without WS_VISIBLE is hidden
  // afterwards.
  if (!(style & WS_VISIBLE)) ShowWindow(control, SW_HIDE);
  return control;
}

// Initialising this constant is what installs the factory; the comma operator only supplies its
// value.
[[maybe_unused]] const bool templateItemsInstalled =
    (platform::ui::SetActiveXItemFactory(&TemplateItem), true);

}  // namespace

// Null covers unreadable class text as well as failed creation; the error code is dropped.
HWND CreateTemplateControl(HWND dialog, LPCOLESTR classText, const RECT& rect, UINT id) {
  CLSID clsid{};
  if (FAILED(CLSIDFromString(classText, &clsid))) return nullptr;
  HRESULT hr = S_OK;
  return CreateSiteControl(dialog, clsid, rect, id, &hr);
}

// The table keeps ownership, and the lock covers only the lookup. The pointer is valid until the
// control deactivates, so look it up again instead of storing it.
COleControlSite* FindTemplateSite(HWND control) {
  TemplateSites& all = Sites();
  std::lock_guard guard(all.lock);
  auto it = all.sites.find(control);
  return it == all.sites.end() ? nullptr : it->second.get();
}

}  // namespace platform::olectl
