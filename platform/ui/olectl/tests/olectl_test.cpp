// Purpose: a control made on the control base is hosted as a container does it: created by
// ProgID or CLSID inside a parent window, called by dispid (a failure raising the dispatch
// exception), its events received by a sink without references, resized, drawn with and
// without a window, closed; as an item of a dialog it lives as long as the dialog; its
// registration writes the class and type library keys, and a library registers its type
// library before its classes; a property page shows its template under its caption, and the
// properties verb shows a control's pages in the property frame, whose OK applies them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/atlerror.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi/tests/support/canvas.h"
#include "platform/ui/olectl/controlsite.h"
#include "platform/ui/olectl/olecontrol.h"
#include "platform/ui/olectl/propertyframe.h"
#include "platform/ui/olectl/propertypage.h"
#include "platform/ui/olectl/registration.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

// The ids in these tests differ only in their last byte. Some tests spell them out as text, such
// as {5B0E1A10-2C3D-4E5F-8011-223344556601} for this one, so a change here must be made there too.
constexpr CLSID kProbeClsid = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
constexpr GUID kProbeLibid = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
constexpr IID kProbeEvents = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};
// The one colour the probe paints; the pixel checks look for it to tell the control from the
// window or canvas around it.
constexpr COLORREF kFace = RGB(10, 200, 30);

// The destructor is protected and not virtual, so nobody can delete a control through this
// interface; its life ends through Release.
struct IProbeCtrl : IDispatch {
  virtual HRESULT SetValue(LONG value) = 0;
  virtual HRESULT get_Value(LONG* value) = 0;
  virtual HRESULT Fail() = 0;

 protected:
  ~IProbeCtrl() = default;
};

}  // namespace

QUORIN_DEFINE_IID(IProbeCtrl, 0x5B0E1A10, 0x2C3D, 0x4E5F, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x04);

namespace {

// Constructor calls minus destructor calls, so 0 after a test shows that no reference to a control
// was left behind.
int liveControls = 0;
// Grows for the whole run and is not reset by the fixture, so the test that expects 1 has to be
// the first to make a probe window.
int createdWindows = 0;

// The control under test. Each member gives the tests something to observe from outside: SetValue
// fires an event, Fail reports an error with a description, OnDraw paints one known colour, and
// the constructor, destructor and WindowProc keep the counters above. IDispatch is answered
// through IProbeCtrl, whose members the dispatch map ties to dispids 1 to 3.
class CProbeCtrl : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CProbeCtrl, &kProbeClsid>,
                   public COleControl,
                   public IDispatchImpl<CProbeCtrl, IProbeCtrl>,
                   public IConnectionPointContainerImpl<CProbeCtrl>,
                   public IConnectionPointImpl<CProbeCtrl, &kProbeEvents> {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CProbeCtrl)
    COM_INTERFACE_ENTRY(IProbeCtrl)
    COM_INTERFACE_ENTRY2(IDispatch, IProbeCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CProbeCtrl, IProbeCtrl)
    DISP_METHOD(1, u"SetValue", SetValue)
    DISP_PROPGET(2, u"Value", get_Value)
    DISP_METHOD(3, u"Fail", Fail)
    DISP_PROPGET(DISPID_CAPTION, u"Caption", get_Caption)
    DISP_PROPPUT(DISPID_CAPTION, u"Caption", put_Caption)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CProbeCtrl)
    CONNECTION_POINT_ENTRY(kProbeEvents)
  END_CONNECTION_POINT_MAP()

  CProbeCtrl() { ++liveControls; }
  ~CProbeCtrl() override { --liveControls; }

  // The value is stored before the event fires, so a sink that reads Value inside its handler gets
  // the new one. The event has dispid 1 and a single VT_I4 argument, which is what the sink in the
  // event test filters on.
  HRESULT SetValue(LONG value) override {
    value_ = value;
    VARIANT arg;
    arg.vt = VT_I4;
    arg.lVal = value;
    FireDispatch(1, {arg});
    return S_OK;
  }
  HRESULT get_Value(LONG* value) override {
    *value = value_;
    return S_OK;
  }
  // Leaves the description as error information and returns E_FAIL; the exception test expects
  // both to arrive in the COleDispatchException.
  HRESULT Fail() override { return AtlReportError(kProbeClsid, u"Probe failure", __uuidof(IProbeCtrl), E_FAIL); }
  HRESULT get_Caption(BSTR* value) { return COleControl::get_Caption(value); }
  HRESULT put_Caption(BSTR value) { return COleControl::put_Caption(value); }

  // Fills the bounds it is given and not the client area of a window, so the same code serves the
  // control's own window and a rectangle on another device context.
  void OnDraw(HDC dc, const RECT& bounds, const RECT&) override {
    HBRUSH brush = CreateSolidBrush(kFace);
    FillRect(dc, &bounds, brush);
    DeleteObject(brush);
  }
  // Counts the creation and still passes the message on, since the base does the real window work.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) ++createdWindows;
    return COleControl::WindowProc(message, wParam, lParam);
  }

 private:
  LONG value_ = 0;
};

// The flags 0x20191 are 131473 in decimal, the form in which the registration test finds them
// under MiscStatus\1. The hosting test expects the same number from GetMiscStatus.
const platform::olectl::ControlClass kProbeClass{
    kProbeClsid, u"Quorin.ProbeCtrl.1", u"Quorin.Probe Control", u"/opt/quorin/probe.so",
    0x20191, 1, kProbeLibid, 1, 0};

// Gives each test a COM apartment, a class object for the probe, its registry entries and a
// visible host window. TearDown undoes the first, second and last of these in the opposite order,
// because the class object must be revoked and released while COM is still initialized.
class Hosting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), &CProbeCtrl::_CreatorClass::CreateInstance,
                                       IID_IUnknown, reinterpret_cast<void**>(&factory_)),
              S_OK);
    // Ties kProbeClsid to the factory inside this process, which is how the sites in these tests
    // can create the control by its CLSID. The cookie is needed to revoke it again.
    ASSERT_EQ(CoRegisterClassObject(kProbeClsid, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    // Supplies the ProgID entry that creation by name depends on. It is written for every test, so
    // the registration test may delete the keys without affecting those after it.
    ASSERT_EQ(platform::olectl::RegisterControlClass(kProbeClass), S_OK);
    // A system colour index plus one stands for a brush in a window class. The host's background
    // is therefore COLOR_BTNFACE, which the resize test expects just outside the control.
    WNDCLASSEXW host{sizeof(WNDCLASSEXW), 0, DefWindowProcW, 0, 0, nullptr, nullptr, nullptr,
                     reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr,
                     u"Host", nullptr};
    // The result is not checked because the class outlives a single test, and registering it again
    // fails with the first one still usable. The assertion on the window below is what counts.
    RegisterClassExW(&host);
    parent_ = CreateWindowExW(0, u"Host", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent_);
  }
  void TearDown() override {
    // The dialog item test destroys the host itself, so the handle may already be dead here.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    CoRevokeClassObject(cookie_);
    factory_.Release();
    CoUninitialize();
  }
  CComPtr<IUnknown> factory_;
  DWORD cookie_ = 0;
  HWND parent_ = nullptr;
};

// Wraps a number as the VT_I4 argument that InvokeHelper passes on; it owns no memory and needs no
// VariantClear.
VARIANT Long(LONG v) {
  VARIANT var;
  var.vt = VT_I4;
  var.lVal = v;
  return var;
}

}  // namespace

TEST_F(Hosting, CreatesByProgIdInsideTheParent) {
  COleControlSite site;
  // The rectangle holds edges, not a size: 10 to 110 and 20 to 70 make a control of 100 x 50
  // pixels. The last argument is the id that GetDlgCtrlID returns below.
  ASSERT_EQ(site.Create(u"Quorin.ProbeCtrl.1", parent_, {10, 20, 110, 70}, 106), S_OK);
  HWND control = site.GetControlHwnd();
  ASSERT_TRUE(control);
  EXPECT_EQ(GetParent(control), parent_);
  EXPECT_EQ(GetDlgCtrlID(control), 106);
  EXPECT_EQ(createdWindows, 1);
  RECT r{};
  GetWindowRect(control, &r);
  // Treats the RECT as two points and turns screen coordinates into those of the parent, so that
  // they compare with the rectangle given to Create.
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 70);
  CComQIPtr<IOleObject> object(site.GetControlUnknown());
  SIZEL extent{};
  object->GetExtent(DVASPECT_CONTENT, &extent);
  EXPECT_EQ(extent.cx, 2646);  // 100 px * 2540 / 96 = 2645.8
  EXPECT_EQ(extent.cy, 1323);  // 50 px: 1322.9
  DWORD misc = 0;
  object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  EXPECT_EQ(misc, 0x20191u);
  // This reference must go before Close; held any longer, it would keep the control alive and
  // liveControls could not be 0 at the end.
  object.Release();
  site.Close();
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(liveControls, 0);
}

TEST_F(Hosting, UnknownClassesFail) {
  COleControlSite site;
  // The two failures come from different stages. An unknown ProgID cannot be turned into a CLSID
  // at all, while the well-formed CLSID below has no class behind it.
  EXPECT_EQ(site.Create(u"Quorin.NoSuchCtrl.1", parent_, {0, 0, 10, 10}, 1), CO_E_CLASSSTRING);
  const CLSID other = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x99}};
  EXPECT_EQ(site.Create(other, parent_, {0, 0, 10, 10}, 1), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(site.IsCreated());
}

TEST_F(Hosting, InvokesByDispidAndReceivesEvents) {
  COleControlSite site;
  ASSERT_EQ(site.Create(kProbeClsid, parent_, {0, 0, 50, 50}, 7), S_OK);
  std::vector<LONG> events;
  // The sink lives on the stack and is not reference counted, so it has to outlive its connection;
  // Unadvise below ends that before the test returns. The handler ignores events of another shape,
  // which would then show up as a missing entry in the list.
  CEventSink sink(kProbeEvents, [&](DISPID dispid, DISPPARAMS* params) {
    if (dispid == 1 && params->cArgs == 1) events.push_back(params->rgvarg[0].lVal);
  });
  DWORD cookie = 0;
  ASSERT_EQ(site.Advise(kProbeEvents, &sink, &cookie), S_OK);
  site.InvokeHelper(1, DISPATCH_METHOD, nullptr, {Long(42)});
  VARIANT value;
  VariantInit(&value);
  site.InvokeHelper(2, DISPATCH_PROPERTYGET, &value, {});
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 42);
  EXPECT_EQ(events, std::vector<LONG>{42});
  ASSERT_EQ(site.Unadvise(kProbeEvents, cookie), S_OK);
  // The value still changes, but the sink is disconnected, so the list keeps its single entry.
  site.InvokeHelper(1, DISPATCH_METHOD, nullptr, {Long(5)});
  EXPECT_EQ(events.size(), 1u);
  // The stock caption.
  VARIANT caption;
  // The string belongs to this VARIANT and stays so across the call, so it is cleared afterwards.
  // The property get then fills value with a string of its own, which is cleared separately.
  caption.vt = VT_BSTR;
  caption.bstrVal = SysAllocString(u"Probe");
  site.InvokeHelper(DISPID_CAPTION, DISPATCH_PROPERTYPUT, nullptr, {caption});
  VariantClear(&caption);
  site.InvokeHelper(DISPID_CAPTION, DISPATCH_PROPERTYGET, &value, {});
  EXPECT_EQ(std::u16string(value.bstrVal), u"Probe");
  VariantClear(&value);
}

TEST_F(Hosting, FailingCallRaisesTheDispatchException) {
  COleControlSite site;
  ASSERT_EQ(site.Create(kProbeClsid, parent_, {0, 0, 50, 50}, 7), S_OK);
  try {
    site.InvokeHelper(3, DISPATCH_METHOD, nullptr, {});
    // Reached only when InvokeHelper returns normally, which would mean that the E_FAIL was lost.
    FAIL() << "no exception";
  } catch (const COleDispatchException& e) {
    EXPECT_EQ(e.m_scError, E_FAIL);
    EXPECT_EQ(e.m_strDescription, u"Probe failure");
    // Fail passes just the CLSID, yet the source is expected as the ProgID, so the one has been
    // translated into the other on the way.
    EXPECT_EQ(e.m_strSource, u"Quorin.ProbeCtrl.1");
  }
  // The dispatch map has no dispid 99; a call that never reaches a method has to throw as well.
  EXPECT_THROW(site.InvokeHelper(99, DISPATCH_METHOD, nullptr, {}), COleDispatchException);
}

TEST_F(Hosting, ResizesAndDrawsWithAndWithoutAWindow) {
  COleControlSite site;
  ASSERT_EQ(site.Create(kProbeClsid, parent_, {0, 0, 50, 50}, 7), S_OK);
  // From 20 to 60 and from 30 to 90, so the client area becomes 40 x 60.
  ASSERT_EQ(site.Resize({20, 30, 60, 90}), S_OK);
  RECT client{};
  GetClientRect(site.GetControlHwnd(), &client);
  EXPECT_EQ(client.right, 40);
  EXPECT_EQ(client.bottom, 60);
  const platform::gdi::Surface shown = platform::ui::RenderWindow(parent_);
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(20, 30)), kFace);
  // Right and bottom edges are exclusive: (59, 89) is the control's last pixel, and (60, 89)
  // already belongs to the host.
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(59, 89)), kFace);
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(60, 89)), GetSysColor(COLOR_BTNFACE));
  gdi_test::Canvas canvas(20, 20);
  // Draws into a bitmap instead of the control's window. The rectangle covers pixels 5 to 9 in
  // both directions, so (5, 5) is painted and (10, 10) keeps the white of the canvas.
  ASSERT_EQ(site.DrawControl(canvas.dc(), {5, 5, 10, 10}), S_OK);
  EXPECT_EQ(canvas.At(5, 5), kFace);
  EXPECT_EQ(canvas.At(10, 10), gdi_test::kWhite);
}

TEST_F(Hosting, DialogItemLivesAsLongAsTheDialog) {
  // No site object is held here: the control is named by its CLSID as text and its site is found
  // through the window. Destroying the parent must therefore release both, which the checks after
  // DestroyWindow confirm.
  HWND control = platform::olectl::CreateTemplateControl(parent_, u"{5B0E1A10-2C3D-4E5F-8011-223344556601}",
                                                         {7, 30, 107, 110}, 208);
  ASSERT_TRUE(control);
  EXPECT_EQ(GetDlgItem(parent_, 208), control);
  ASSERT_NE(platform::olectl::FindTemplateSite(control), nullptr);
  EXPECT_EQ(liveControls, 1);
  DestroyWindow(parent_);
  EXPECT_EQ(platform::olectl::FindTemplateSite(control), nullptr);
  EXPECT_EQ(liveControls, 0);
  // Without a parent there is nothing to tie the control's life to, and the result is null.
  EXPECT_EQ(platform::olectl::CreateTemplateControl(nullptr, u"{5B0E1A10-2C3D-4E5F-8011-223344556601}",
                                                    {0, 0, 1, 1}, 1),
            nullptr);
}

TEST_F(Hosting, RegistrationWritesTheClassAndTypeLibraryKeys) {
  auto text = [](const char16_t* path, const char16_t* name = nullptr) {
    char16_t buffer[256] = {};
    // The size is in bytes, 512 for 256 characters, as the registry functions count it.
    DWORD size = sizeof buffer;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::u16string(u"<none>");
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return std::u16string(buffer);
  };
  const char16_t* clsidKey = u"CLSID\\{5B0E1A10-2C3D-4E5F-8011-223344556601}";
  EXPECT_EQ(text(clsidKey), u"Quorin.Probe Control");
  EXPECT_EQ(text((std::u16string(clsidKey) + u"\\InprocServer32").c_str()), u"/opt/quorin/probe.so");
  EXPECT_EQ(text((std::u16string(clsidKey) + u"\\InprocServer32").c_str(), u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(text((std::u16string(clsidKey) + u"\\MiscStatus\\1").c_str()), u"131473");
  EXPECT_EQ(text((std::u16string(clsidKey) + u"\\ToolboxBitmap32").c_str()), u"/opt/quorin/probe.so, 1");
  EXPECT_EQ(text((std::u16string(clsidKey) + u"\\Version").c_str()), u"1.0");
  EXPECT_EQ(text(u"Quorin.ProbeCtrl.1\\CLSID"), u"{5B0E1A10-2C3D-4E5F-8011-223344556601}");
  EXPECT_NE(text((std::u16string(clsidKey) + u"\\Control").c_str()), u"<none>");
  ASSERT_EQ(platform::olectl::RegisterTypeLibrary(kProbeLibid, 1, 0, u"ProbeLib", u"/opt/quorin/probe.so"), S_OK);
  EXPECT_EQ(text(u"TypeLib\\{5B0E1A10-2C3D-4E5F-8011-223344556602}\\1.0\\0\\win32"), u"/opt/quorin/probe.so");
  // The folder is derived from the library's path, by cutting it at the last separator.
  EXPECT_EQ(text(u"TypeLib\\{5B0E1A10-2C3D-4E5F-8011-223344556602}\\1.0\\HELPDIR"), u"/opt/quorin");
  ASSERT_EQ(platform::olectl::UnregisterTypeLibrary(kProbeLibid, 1, 0), S_OK);
  ASSERT_EQ(platform::olectl::UnregisterControlClass(kProbeClass), S_OK);
  EXPECT_EQ(text(clsidKey), u"<none>");
  EXPECT_EQ(text(u"Quorin.ProbeCtrl.1"), u"<none>");
  // Both trees are gone by now, and a missing tree counts as success.
  EXPECT_EQ(platform::olectl::UnregisterControlClass(kProbeClass), S_OK) << "twice";
}

namespace {

// Puts the dialog's controls into a fixed state so that its snapshot comes out the same on each
// run. It returns TRUE for WM_INITDIALOG, which leaves the initial focus to the dialog manager,
// and FALSE for the rest, which asks for default handling.
INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    CheckRadioButton(dialog, 204, 205, 204);
    CheckDlgButton(dialog, 203, BST_CHECKED);
    // The low word is the minimum and the high word the maximum, so the range is 0 to 100. It is
    // set before the position, which has to lie within it.
    SendDlgItemMessageW(dialog, 206, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendDlgItemMessageW(dialog, 206, TBM_SETPOS, TRUE, 30);
    SendDlgItemMessageW(dialog, 207, PBM_SETPOS, 60, 0);
    HWND list = GetDlgItem(dialog, 209);
    const char16_t* headers[] = {u"Probe", u"Diameter"};
    for (int c = 0; c < 2; ++c) {
      // The columns come out 100 and 130 pixels wide. The casts are needed because the structure's
      // text pointer is not const, although inserting only reads it.
      LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 100 + 30 * c, const_cast<LPWSTR>(headers[c]), 0, c};
      SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<LPWSTR>(u"Ruby 6 mm");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // A row is inserted with the text of its first column only. The second column is filled by a
    // further message, which takes the row in wParam and the column from iSubItem.
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(u"6.000");
    SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST_F(Hosting, SampleDialogWithAnActiveXItemRenders) {
  // The dialog's template brings the ActiveX item with it, so creation needs the probe's class
  // object and registry entries from SetUp. With no owner given, the test must destroy the dialog
  // itself.
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(300), nullptr, SampleProc, 0);
  ASSERT_TRUE(dialog) << platform::ui::GetLastDialogError();
  ShowWindow(dialog, SW_SHOW);
  HWND control = GetDlgItem(dialog, 208);
  ASSERT_TRUE(control);
  EXPECT_NE(platform::olectl::FindTemplateSite(control), nullptr);
  const platform::gdi::Surface shown = platform::ui::RenderWindow(dialog);
  // The control's face at its place.
  RECT place{};
  GetWindowRect(control, &place);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  // The picture starts at the dialog's window corner, not at its client area, so the control's
  // place is the difference of the two window rectangles. Five pixels further in keeps the probe
  // clear of the control's edge.
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(place.left - frame.left + 5, place.top - frame.top + 5)), kFace);
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "probe_settings", &reason)) << reason;
  DestroyWindow(dialog);
  // The control must go together with the dialog, since the test never closes a site.
  EXPECT_EQ(liveControls, 0);
}

namespace {

constexpr CLSID kPageClsid = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x05}};

// Has no class factory, because its test makes the object directly instead of by CLSID. Template
// and caption both have the id 200, but they are separate resources: a dialog and a string.
class CProbePage : public CComObjectRootEx<CComSingleThreadModel>, public COlePropertyPage {
 public:
  BEGIN_COM_MAP(CProbePage)
    COM_INTERFACE_ENTRY(IPropertyPage)
  END_COM_MAP()
  CProbePage() : COlePropertyPage(nullptr, 200, 200) {}
};

}  // namespace

TEST_F(Hosting, APropertyPageShowsItsTemplateWithItsCaption) {
  // CreateInstance hands out an object without a reference, and held takes the first one. The raw
  // pointer is kept as well because GetSafeHwnd is not part of IPropertyPage; it is valid only as
  // long as held is.
  CComObject<CProbePage>* page = nullptr;
  ASSERT_EQ(CComObject<CProbePage>::CreateInstance(&page), S_OK);
  CComPtr<IPropertyPage> held(page);
  PROPPAGEINFO info{};
  ASSERT_EQ(held->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"General");
  EXPECT_EQ(info.size.cx, 375);  // 250 dialog units at 6 pixels per 4
  EXPECT_EQ(info.size.cy, 101);  // 62 at 13 per 8: 100.75
  // GetPageInfo allocates the title with CoTaskMemAlloc, and the caller has to free it.
  CoTaskMemFree(info.pszTitle);
  IUnknown* objects[] = {factory_.p};
  EXPECT_EQ(held->SetObjects(1, objects), S_OK);
  const RECT place{5, 5, 205, 105};
  ASSERT_EQ(held->Activate(parent_, &place, FALSE), S_OK);
  // The handle is copied now because Deactivate clears the page's own, and the last check still
  // needs it.
  HWND shown = page->GetSafeHwnd();
  ASSERT_TRUE(IsWindow(shown));
  EXPECT_EQ(GetParent(shown), parent_);
  EXPECT_EQ(held->IsPageDirty(), S_FALSE);
  EXPECT_EQ(held->Apply(), S_OK);
  ASSERT_EQ(held->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(shown));
}

TEST_F(Hosting, AControlLibraryRegistersItsTypeLibraryThenItsClasses) {
  const GUID libid = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x06}};
  const char16_t* key = u"TypeLib\\{5B0E1A10-2C3D-4E5F-8011-223344556606}\\1.0";
  ASSERT_EQ(platform::olectl::RegisterControlLibrary(platform::ThisModule(), libid, 1, 0, u"ProbeLib"), S_OK);
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);
  const platform::olectl::PageClass page{kPageClsid, u"Quorin.ProbePage.1", u"Quorin.Probe Property Page",
                                         u"/opt/quorin/probe.so"};
  ASSERT_EQ(platform::olectl::RegisterPageClass(page), S_OK);
  CLSID found{};
  // CLSIDFromProgID resolves the name through the CLSID key under the ProgID, so this checks that
  // entry the way a container would use it.
  ASSERT_EQ(CLSIDFromProgID(u"Quorin.ProbePage.1", &found), S_OK);
  EXPECT_EQ(found, kPageClsid);
  ASSERT_EQ(platform::olectl::UnregisterPageClass(page), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.ProbePage.1", &found), CO_E_CLASSSTRING);
  ASSERT_EQ(platform::olectl::UnregisterControlLibrary(platform::ThisModule(), libid, 1, 0), S_OK);
  // The key must no longer open, which shows that unregistering removed this version of the
  // library.
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
}

namespace {

// Never registered as a class object in these tests: the control is made directly, and the cancel
// test uses the id for a page that cannot be created.
constexpr CLSID kPagedClsid = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07}};
constexpr CLSID kDirtyPageClsid = {0x5B0E1A10, 0x2C3D, 0x4E5F, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x08}};

// Counts Apply calls over all dirty pages; the fixture's SetUp resets it, so each test starts from
// 0.
int appliedPages = 0;

// A page that always has changes to apply.
class CDirtyPage : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CDirtyPage, &kDirtyPageClsid>,
                   public COlePropertyPage {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CDirtyPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
  END_COM_MAP()
  CDirtyPage() : COlePropertyPage(nullptr, 200, 200) {}
  // S_OK means dirty and S_FALSE means unchanged. The base answers S_FALSE, with which OK would
  // pass over the page and its Apply.
  HRESULT IsPageDirty() override { return S_OK; }
  HRESULT Apply() override {
    ++appliedPages;
    return S_OK;
  }
};

// A control that names the dirty page as its property page.
class CPagedCtrl : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CPagedCtrl, &kPagedClsid>,
                   public COleControl,
                   public ISpecifyPropertyPages {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CPagedCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
  END_COM_MAP()
  HRESULT GetPages(CAUUID* pages) override {
    // The caller of GetPages frees this array with CoTaskMemFree, so it has to come from the COM
    // allocator.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pages->cElems = 1;
    pages->pElems[0] = kDirtyPageClsid;
    return S_OK;
  }
  void SetCaption(const char16_t* caption) {
    // The argument remains the caller's property under the COM rules, so the string is freed here
    // after the call.
    BSTR text = SysAllocString(caption);
    put_Caption(text);
    SysFreeString(text);
  }
};

// Adds to the host a class object for the dirty page, since a frame makes its pages by CLSID, and
// a control that names that page. The base's SetUp runs first because it initializes COM, and its
// TearDown runs last for the same reason.
class PropertyFrame : public Hosting {
 protected:
  void SetUp() override {
    Hosting::SetUp();
    ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), &CDirtyPage::_CreatorClass::CreateInstance,
                                       IID_IUnknown, reinterpret_cast<void**>(&pageFactory_)),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(kDirtyPageClsid, pageFactory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &pageCookie_),
              S_OK);
    ASSERT_EQ(CComObject<CPagedCtrl>::CreateInstance(&control_), S_OK);
    // The only counted reference to the control, so control_ is usable until TearDown releases it.
    held_ = control_->GetUnknown();
    appliedPages = 0;
  }
  void TearDown() override {
    // Released before the base's TearDown, so that the control ends while COM is still
    // initialized.
    held_.Release();
    CoRevokeClassObject(pageCookie_);
    pageFactory_.Release();
    Hosting::TearDown();
  }
  CComPtr<IUnknown> pageFactory_;
  DWORD pageCookie_ = 0;
  CComObject<CPagedCtrl>* control_ = nullptr;
  CComPtr<IUnknown> held_;
};

}  // namespace

TEST_F(PropertyFrame, ThePropertiesVerbShowsTheControlsPagesAndOkAppliesThem) {
  platform::ui::testing::UiDriver driver;
  std::string caption;
  bool pageShown = false;
  // The handler has to be in place before DoVerb, which runs the frame's modal loop and returns
  // only once the frame has closed. It records what it sees and then clicks OK to end that loop;
  // the checks follow after the return.
  driver.OnModal([&](HWND frame) {
    caption = platform::ui::testing::TextOf(frame);
    // The page: the template's dialog as a child of the frame, 375 x 101 at (7, 7).
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
      // The page is recognized by its place among the frame's children: 7 + 375 = 382 on the right
      // and 7 + 101 = 108 at the bottom. The buttons are children too, and they do not match.
      if (r.left == 7 && r.top == 7 && r.right == 382 && r.bottom == 108 && IsWindowVisible(child)) pageShown = true;
    }
    platform::ui::testing::Click(GetDlgItem(frame, IDOK));
  });
  // The verb takes the frame's title from the control's caption, which gives "Probe Properties".
  control_->SetCaption(u"Probe");
  CComQIPtr<IOleObject> object(held_);
  ASSERT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, parent_, nullptr), S_OK);
  EXPECT_EQ(caption, "Probe Properties");
  EXPECT_TRUE(pageShown);
  EXPECT_EQ(appliedPages, 1);
  EXPECT_EQ(control_->PropertiesShown(), 1);
}

TEST_F(PropertyFrame, CancelClosesWithoutApplying) {
  platform::ui::testing::UiDriver driver;
  driver.OnModal([](HWND frame) { platform::ui::testing::Click(GetDlgItem(frame, IDCANCEL)); });
  IUnknown* objects[] = {held_.p};
  ASSERT_EQ(OleCreatePropertyFrame(parent_, 0, 0, u"Paged", 1, objects, 1, &kDirtyPageClsid, 0, 0, nullptr), S_OK);
  // The page always calls itself dirty, so a count of 0 shows that Cancel skipped Apply and not
  // that there was nothing to apply.
  EXPECT_EQ(appliedPages, 0);
  EXPECT_EQ(OleCreatePropertyFrame(parent_, 0, 0, u"Paged", 1, objects, 0, nullptr, 0, 0, nullptr), E_INVALIDARG);
  // The page's CLSID has no class behind it, so the call fails before a frame appears. Only
  // failure is checked, not a particular code.
  EXPECT_TRUE(FAILED(OleCreatePropertyFrame(parent_, 0, 0, u"Paged", 1, objects, 1, &kPagedClsid, 0, 0, nullptr)))
      << "a class nobody registered";
}
