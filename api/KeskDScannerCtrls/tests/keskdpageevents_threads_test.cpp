// A region-of-interest page follows the API's connection state changes fired on another
// thread: the sink only posts them, and the page shows its settings again on its own thread.
// A new API takes the page's sink away from the old one.
#include <gtest/gtest.h>

#include <thread>

#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/quorinapistub.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/testing/stubs.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Find;
using platform::ui::testing::PumpUntil;
using platform::ui::testing::TextOf;

namespace {

// An API that only fires its events; every call of its own is refused.
class EventsOnlyApi : public controls_test::CQuorinApiStub<EventsOnlyApi> {
 public:
  BEGIN_COM_MAP(EventsOnlyApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(EventsOnlyApi)
    CONNECTION_POINT_ENTRY(DIID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()

  void FireConnectionState(ConnectionState state) {
    // The state travels as the event's only argument, a 32-bit integer variant.
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = state;
    FireDispatch(DISPID_QuorinApi_OnConnectionStateChange, {value});
  }
  // Counts the sinks now advised on this API, which is how the test sees a page attach and detach.
  size_t SinkCount() { return Sinks().size(); }
};

class OneObjectMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(OneObjectMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable*) override {
    return stubs::Unexpected(__func__);
  }
  // Any type asked for gets the same object. The caller receives a reference of its own, hence the
  // AddRef; `held` must be filled before the map is handed out, since a null pointer would be
  // dereferenced here.
  HRESULT GetSettingsObject(ProfileSettingsType, IXmlBstrSerializable** object) override {
    *object = held.p;
    held.p->AddRef();
    return S_OK;
  }
  CComPtr<IXmlBstrSerializable> held;
};

template <class T>
CComPtr<CComObject<T>> Make() {
  // CreateInstance leaves the reference count at zero, so the CComPtr returned below takes the
  // first reference and owns the object.
  CComObject<T>* object = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
  return CComPtr<CComObject<T>>(object);
}

TEST(RoiPageEvents, AConnectionStateFromAnotherThreadReachesThePageOnItsOwnThread) {
  ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
  ASSERT_EQ(host.Create(u"KeskDScannerCtrls.RoiSettingsCtrl.1", {0, 0, 600, 400}), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
  CComPtr<IProfileSettingsFactory> factory;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  auto map = Make<OneObjectMap>();
  ASSERT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &map->held), S_OK);
  // A second interface on the object the map holds, so a change made through it alters the very
  // settings the page was given.
  CComQIPtr<ITriggerSource> trigger(map->held);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map.p)}), S_OK);

  auto api = Make<EventsOnlyApi>();
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(static_cast<IQuorinApi*>(api.p))}), S_OK);
  // Without a sink the event below would reach nobody and the wait for the label could only time
  // out.
  ASSERT_EQ(api->SinkCount(), 1u);
  const HWND label = Find(GetWindow(host.control(), GW_CHILD), 228);
  EXPECT_EQ(TextOf(label), "frames per second (allowed range of rates 25-77 Hz)");

  // Changing the settings alone leaves the label at 25; the new minimum of 30 is what later tells
  // a refreshed label from the old one.
  trigger->SetMinimumTriggerFrequency(30);
  // join() blocks this thread without pumping messages, so a sink that sent to the page's window
  // and waited, instead of posting, would hang here. Once it returns, the event has been fully
  // delivered.
  std::thread([&] { api->FireConnectionState(ConnectionStateDisconnected); }).join();
  // No message has been pumped since the event, so the old range must still stand.
  EXPECT_EQ(TextOf(label), "frames per second (allowed range of rates 25-77 Hz)")
      << "nothing is done inside the event";
  // Pumping lets the posted message run on this thread, where the page reads its settings again
  // and shows 30.
  EXPECT_TRUE(PumpUntil([&] { return TextOf(label) == "frames per second (allowed range of rates 30-77 Hz)"; }, 5000));

  auto other = Make<EventsOnlyApi>();
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(static_cast<IQuorinApi*>(other.p))}), S_OK);
  // `api` is still held by the test, so its sink list can be read after the page has moved to
  // `other`.
  EXPECT_EQ(api->SinkCount(), 0u);
  EXPECT_EQ(other->SinkCount(), 1u);
}

}  // namespace
