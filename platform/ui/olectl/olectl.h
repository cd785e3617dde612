// The OLE control interfaces between an ActiveX control and its container, as far as the
// controls and their hosts use them: the client and in-place sites, the control's object,
// in-place object and view, with their Windows IIDs. In-place activation here means: the
// control makes its window a child of the site's window at the site's rectangle.
//
// Extents are in HIMETRIC (0.01 mm): 1 pixel at 96 dots per inch is 2540 / 96 HIMETRIC.
#pragma once

#include "platform/com/unknown.h"
#include "platform/oleaut/dispatch.h"
#include "platform/ui/gdi/wingdi.h"
#include "platform/ui/messages.h"

struct SIZEL {
  LONG cx;
  LONG cy;
};
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

constexpr LONG OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2, OLEIVERB_HIDE = -3,
               OLEIVERB_UIACTIVATE = -4, OLEIVERB_INPLACEACTIVATE = -5,
               OLEIVERB_PROPERTIES = -7;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2;
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1, OLEMISC_CANTLINKINSIDE = 0x10,
                OLEMISC_INSIDEOUT = 0x80, OLEMISC_ACTIVATEWHENVISIBLE = 0x100,
                OLEMISC_SETCLIENTSITEFIRST = 0x20000, OLEMISC_NOUIACTIVATE = 0x4000;
constexpr HRESULT OLE_E_NOTRUNNING = static_cast<HRESULT>(0x80040005u);
constexpr HRESULT OLEOBJ_S_INVALIDVERB = 0x00040180;
constexpr HRESULT OLEOBJ_E_NOVERBS = static_cast<HRESULT>(0x80040180u);
constexpr HRESULT VIEW_E_DRAW = static_cast<HRESULT>(0x80040140u);
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);

// Stock properties and methods.
constexpr DISPID DISPID_BACKCOLOR = -501, DISPID_FORECOLOR = -513, DISPID_ENABLED = -514,
                 DISPID_TEXT = -517, DISPID_CAPTION = -518, DISPID_ABOUTBOX = -552;

inline LONG PixelsToHimetric(LONG pixels) { return (pixels * 2540 + 48) / 96; }
inline LONG HimetricToPixels(LONG himetric) { return (himetric * 96 + 1270) / 2540; }

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};
QUORIN_DEFINE_IID(IOleClientSite, 0x00000118, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x46);

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* hwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

 protected:
  ~IOleWindow() = default;
};
QUORIN_DEFINE_IID(IOleWindow, 0x00000114, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x46);

// GetWindow gives the parent for the control's window; GetWindowContext its place and clip
// in the parent's client coordinates.
struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT GetWindowContext(RECT* position, RECT* clip) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT OnPosRectChange(const RECT* position) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};
QUORIN_DEFINE_IID(IOleInPlaceSite, 0x00000119, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x46);

struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  // OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE and OLEIVERB_PRIMARY activate
  // in place in `parent` at `position`; OLEIVERB_HIDE hides; OLEIVERB_PROPERTIES asks for the
  // property pages.
  virtual HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                         const RECT* position) = 0;
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;

 protected:
  ~IOleObject() = default;
};
QUORIN_DEFINE_IID(IOleObject, 0x00000112, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x46);

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;

 protected:
  ~IOleInPlaceObject() = default;
};
QUORIN_DEFINE_IID(IOleInPlaceObject, 0x00000113, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x00, 0x46);

// Draws the control into any DC within `bounds`, with or without a window.
struct IViewObject : IUnknown {
  virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice,
                       HDC targetDC, HDC drawDC, const RECTL* bounds, const RECTL* windowBounds,
                       BOOL (*shouldContinue)(ULONG_PTR), ULONG_PTR continueArgument) = 0;

 protected:
  ~IViewObject() = default;
};
QUORIN_DEFINE_IID(IViewObject, 0x0000010D, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                  0x00, 0x46);

// Property pages: a control names its pages by CLSID; a page is a dialog that a property frame
// places in its own window.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // task memory (CoTaskMemFree)
};

struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};
QUORIN_DEFINE_IID(ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA,
                  0x00, 0x34, 0x1D, 0x07);

struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;  // task memory
  SIZE size;          // pixels
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};

struct IPropertyPage : IUnknown {
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  // The objects whose properties the page shows.
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  // Creates the page's window as a child of `parent` at `rect`.
  virtual HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;

 protected:
  ~IPropertyPage() = default;
};
QUORIN_DEFINE_IID(IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
                  0x1D, 0x07);
