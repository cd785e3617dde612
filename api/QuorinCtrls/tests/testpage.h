// A configuration control for the tests: it records each call as "<page>:<member>" and
// reports the validity it is told to.
#pragma once

#include <string>
#include <vector>

#include "api/interfaces/quorinctrls.h"
#include "platform/chars/utf.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/olectl/olecontrol.h"

namespace ctrls_test {

inline constexpr CLSID kPageClsid = {0x7E5D1F20, 0x3A4B, 0x4C5D, {0x9E, 0x0F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
inline constexpr char16_t kPageProgId[] = u"Test.ConfigPage.1";

// Shared by all pages, so the order of calls between pages shows too. No page empties it, so
// entries carry over until a test clears it.
inline std::vector<std::string> g_calls;

// Its settings are public members that a test changes through the pages list, since the code under
// test creates the page by its class id.
class CTestPage : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CTestPage, &kPageClsid>,
                  public COleControl,
                  public IDispatchImpl<CTestPage, DQuorinConfigCtrl>,
                  public IConnectionPointContainerImpl<CTestPage>,
                  public IConnectionPointImpl<CTestPage, &IID_DQuorinConfigCtrlEvents> {
 public:
  BEGIN_COM_MAP(CTestPage)
    COM_INTERFACE_ENTRY(DQuorinConfigCtrl)
    COM_INTERFACE_ENTRY2(IDispatch, DQuorinConfigCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CTestPage, DQuorinConfigCtrl)
    DISP_METHOD(1, u"SetSettingsObjectMap", SetSettingsObjectMap)
    DISP_METHOD(2, u"OnSelected", OnSelected)
    DISP_METHOD(3, u"OnDeselected", OnDeselected)
    DISP_METHOD(4, u"GetValidationStatus", GetValidationStatus)
    DISP_METHOD(5, u"SetQuorinApi", SetQuorinApi)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CTestPage)
    CONNECTION_POINT_ENTRY(IID_DQuorinConfigCtrlEvents)
  END_CONNECTION_POINT_MAP()
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }

  // The count rises before it is used, so the first page of the process is "1" and the second "2".
  // Destruction does not remove the list entry, which may be dereferenced only while its page
  // lives.
  CTestPage() : name(std::to_string(++count)) { pages.push_back(this); }
  // Deactivation happens here, while the derived part of the object still exists to answer calls.
  ~CTestPage() override { InPlaceDeactivate(); }

  HRESULT SetSettingsObjectMap(IUnknown* map) {
    Record(map ? "SetSettingsObjectMap" : "SetSettingsObjectMap(null)");
    return S_OK;
  }
  HRESULT OnSelected() { return Record("OnSelected"); }
  HRESULT OnDeselected() { return Record("OnDeselected"); }
  // The call is recorded even when it is told to fail, and in that case neither output is written.
  // On success the caller owns the hint string.
  HRESULT GetValidationStatus(VARIANT_BOOL* isValid, BSTR* hint) {
    Record("GetValidationStatus");
    if (failValidation) return E_UNEXPECTED;
    *isValid = valid ? VARIANT_TRUE : VARIANT_FALSE;
    *hint = SysAllocString(platform::Utf8ToUtf16(validationHint).c_str());
    return S_OK;
  }
  HRESULT SetQuorinApi(IUnknown* api) { return Record(api ? "SetQuorinApi" : "SetQuorinApi(null)"); }

  // The page's own report, as when the user edits a value.
  void Report(bool isValid, const std::string& hint) {
    // The state is stored before the event fires, so a listener that calls GetValidationStatus
    // from its handler reads the values being reported.
    valid = isValid;
    validationHint = hint;
    VARIANT v, h;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = isValid ? VARIANT_TRUE : VARIANT_FALSE;
    VariantInit(&h);
    h.vt = VT_BSTR;
    h.bstrVal = SysAllocString(platform::Utf8ToUtf16(hint).c_str());
    FireDispatch(1, {v, h});
    // Frees the hint string once the event has been raised; the boolean variant holds nothing to
    // free.
    VariantClear(&h);
  }

  static inline int count = 0;
  static inline std::vector<CTestPage*> pages;
  std::string name;
  bool valid = true;
  bool failValidation = false;
  std::string validationHint;

 private:
  // The fixed S_OK lets a method record and return in one statement. Selecting the second page
  // adds "2:OnSelected".
  HRESULT Record(const char* call) {
    g_calls.push_back(name + ":" + call);
    return S_OK;
  }
};

}  // namespace ctrls_test
