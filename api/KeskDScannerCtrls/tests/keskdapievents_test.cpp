// Each page listens to the API it was given: its sink is advised on that API's events, moved
// to the next API handed over and unadvised when the control goes; the sink accepts the events
// it does not handle.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "api/KeskDScannerCtrls/tests/localeapi.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "platform/testing/stubs.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::Unknown;

namespace {

// A disconnected API whose event connection point keeps its sinks.
class ListenedApi : public LocaleApi, public IConnectionPointContainer, public IConnectionPoint {
 public:
  ListenedApi() { locale = u"en-US"; }
  BEGIN_COM_MAP(ListenedApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IQuorinApiSettings)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IConnectionPoint)
  END_COM_MAP()

  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError**) override {
    *state = ConnectionStateDisconnected;
    return S_OK;
  }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    // Only the API's event interface has a connection point here; a sink looking for another one
    // is told there is none.
    if (iid != DIID__IQuorinApiEvents) return CONNECT_E_NOCONNECTION;
    *point = this;
    // The caller gets a reference of its own. IUnknown is inherited through several bases, so
    // AddRef has to be called through one of them.
    static_cast<IQuorinApi*>(this)->AddRef();
    return S_OK;
  }
  HRESULT GetConnectionInterface(IID* iid) override {
    *iid = DIID__IQuorinApiEvents;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    *container = this;
    static_cast<IQuorinApi*>(this)->AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    *cookie = ++m_lastCookie;
    // The map's smart pointer keeps the sink alive until Unadvise erases it, so a sink still
    // listed can be called.
    sinks[*cookie] = sink;
    return S_OK;
  }
  // erase gives the number of entries removed: 1 for a live cookie, 0 for one unknown or already
  // unadvised, which is then an error.
  HRESULT Unadvise(DWORD cookie) override { return sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION; }
  HRESULT EnumConnections(IEnumConnections**) override { return stubs::Unexpected(__func__); }

  // Its size is the number of connections now open, which the test reads directly.
  std::map<DWORD, CComPtr<IUnknown>> sinks;

 private:
  DWORD m_lastCookie = 0;
};

// CreateInstance gives an object with no reference yet; the returned pointer takes the first one.
// The raw pointer in *api may be used only while that reference is held.
CComPtr<IQuorinApi> MakeListenedApi(CComObject<ListenedApi>** api) {
  EXPECT_EQ(CComObject<ListenedApi>::CreateInstance(api), S_OK);
  return CComPtr<IQuorinApi>(*api);
}

TEST(ApiEvents, EachPageListensToTheApiItHoldsUntilItsControlGoes) {
  for (const char16_t* progId : {u"KeskDScannerCtrls.MeasSettingsCtrl.1", u"KeskDScannerCtrls.RoiSettingsCtrl.1",
                                 u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", u"KeskDScannerCtrls.DiagnosticsCtrl.1"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(progId));
    platform::ui::testing::UiDriver driver;  // any box fails the test
    CComObject<ListenedApi>* first = nullptr;
    CComObject<ListenedApi>* second = nullptr;
    CComPtr<IQuorinApi> firstHeld = MakeListenedApi(&first);
    CComPtr<IQuorinApi> secondHeld = MakeListenedApi(&second);
    auto host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    ASSERT_EQ(host->Create(progId, {0, 0, 600, 400}), S_OK);

    ASSERT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(firstHeld)}), S_OK);
    ASSERT_EQ(first->sinks.size(), 1u);
    // Events arrive through IDispatch, so the advised object has to offer it.
    CComQIPtr<IDispatch> sink(first->sinks.begin()->second);
    ASSERT_TRUE(sink);
    DISPPARAMS none{};
    EXPECT_EQ(sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK)
        << "an event the page does not handle is accepted";
    // Lets messages the event may have posted to the page be handled before the API changes.
    platform::ui::testing::Pump();

    // The page has to leave the first API as well as join the second. The test still holds the
    // first sink, so its entry can vanish only through Unadvise.
    ASSERT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(secondHeld)}), S_OK);
    EXPECT_TRUE(first->sinks.empty());
    EXPECT_EQ(second->sinks.size(), 1u);

    // The host goes with its control, while secondHeld keeps the API alive so that its sinks can
    // still be read.
    host.reset();
    EXPECT_TRUE(second->sinks.empty()) << "the page unadvises when it goes";
  }
}

}  // namespace
