// The plate qualification wizard with a facet whose button handling waits for its own thread
// while that thread raises the wizard's events, as the qualification engine's filter thread
// does: the dialog thread never waits for the facet's thread, so nothing deadlocks (the test
// driver fails a send that waits on a thread that pumps nothing).
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <thread>
#include <vector>

#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/tests/apitypelibrary.h"
#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/c2dscanpreviewctrl.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/chars/utf.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/sound.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using platform::ui::testing::Click;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;

class CRecordingFacet : public CComObjectRootEx<CComMultiThreadModel>,
                        public IMeasurementFacetHandheldPlateQualification,
                        public IMeasurementFacetConfiguration,
                        public IConnectionPointContainerImpl<CRecordingFacet>,
                        public IConnectionPointImpl<CRecordingFacet, &IID__IMeasurementFacetHandheldPlateQualificationEvents> {
 public:
  BEGIN_COM_MAP(CRecordingFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldPlateQualification)
    COM_INTERFACE_ENTRY(IMeasurementFacetConfiguration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CRecordingFacet)
    CONNECTION_POINT_ENTRY(IID__IMeasurementFacetHandheldPlateQualificationEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetState(DeviceState*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Initialise(ULONG count, Channel* channels, IQuorinApiError**) override {
    calls.push_back("Initialise(" + std::to_string(count == 1 ? channels[0] : -1) + ")");
    return S_OK;
  }
  HRESULT Disable(IQuorinApiError**) override {
    calls.push_back("Disable");
    return S_OK;
  }
  HRESULT Configure(BSTR xml, IQuorinApiError**) override {
    settings = platform::Utf16ToUtf8(xml);
    return S_OK;
  }
  HRESULT OnControlActivated(QualificationControl control, IQuorinApiError**) override {
    calls.push_back("Activated(" + std::to_string(control) + ")");
    if (onActivated) onActivated();
    return S_OK;
  }
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError**) override {
    *cycle = nullptr;
    return S_OK;
  }
  HRESULT GetFovCoverage(ULONG size, ULONG* length, QualificationFovCoverageCell* out, ULONG* required) override {
    *required = static_cast<ULONG>(cells.size());
    if (size < cells.size()) return E_INVALIDARG;
    for (std::size_t i = 0; i < cells.size(); ++i) out[i] = cells[i];
    *length = static_cast<ULONG>(cells.size());
    return S_OK;
  }
  HRESULT GetLinearCoverage(ULONG, ULONG* length, QualificationLinearCoverageCell*, ULONG* required) override {
    *length = *required = 0;
    return S_OK;
  }

  void Fire(DISPID dispid, std::initializer_list<VARIANT> args) { FireDispatch(dispid, args); }

  std::vector<std::string> calls;
  std::string settings;
  std::vector<QualificationFovCoverageCell> cells;
  std::function<void()> onActivated;
};

class CFacetApi : public CComObjectRootEx<CComMultiThreadModel>,
                  public IQuorinApi,
                  public IConnectionPointContainerImpl<CFacetApi>,
                  public IConnectionPointImpl<CFacetApi, &IID__IQuorinApiEvents> {
 public:
  BEGIN_COM_MAP(CFacetApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CFacetApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT CreateApiSettings(IQuorinApiSettings**) override { return E_NOTIMPL; }
  HRESULT InitialiseApi(IQuorinApiSettings*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT ReleaseApi(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetProfileStore(IProfileStore**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetGuiFactory(IGuiFactory**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError**) override {
    *state = ConnectionStateConnected;
    return S_OK;
  }
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disconnect(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Resume(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT CreateMeasurementFacet(GUID id, IUnknown** made, IQuorinApiError**) override {
    if (id != IID_IMeasurementFacetHandheldPlateQualification) return E_NOINTERFACE;
    return facet->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
  }
  CComPtr<CComObject<CRecordingFacet>> facet;
};

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

TEST(QualificationPlateDlgThreads, EventsRaisedWhileTheFacetWaitsForItsThreadArePosted) {
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  controls_test::ControlHost host{QUORIN_SCANPREVIEW_LIBRARY, 10, 10};
  ASSERT_TRUE(quorinctrls_test::RegisterApiTypeLibrary());
  CComObject<CFacetApi>* api = nullptr;
  CComObject<CFacetApi>::CreateInstance(&api);
  CComPtr<IQuorinApi> apiHeld(api);
  CComObject<CRecordingFacet>* facet = nullptr;
  CComObject<CRecordingFacet>::CreateInstance(&facet);
  api->facet = facet;
  facet->onActivated = [facet] {
    std::thread engine([facet] {
      VARIANT text;
      VariantInit(&text);
      text.vt = VT_BSTR;
      text.bstrVal = SysAllocString(u"Scan the second side of the plate.");
      facet->Fire(DISPID_Plate_OnUserMessage, {text, Long(QualificationUserMessageTypeInstruction)});
      VariantClear(&text);
      facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlBackButton), Long(QualificationControlStateEnabled)});
      facet->Fire(DISPID_Plate_OnQualificationFinished, {});
    });
    engine.join();
  };
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    facet->Fire(DISPID_Plate_OnControlUpdate, {Long(QualificationControlStartButton), Long(QualificationControlStateEnabled)});
    Pump();
    const HWND start = GetDlgItem(dialog, CQualificationPlateDlg::kStart);
    const HWND message = GetDlgItem(dialog, CQualificationPlateDlg::kUserMessage);
    Click(start);
    EXPECT_TRUE(platform::ui::testing::PumpUntil([&] { return TextOf(message) == "Scan the second side of the plate."; }));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, CQualificationPlateDlg::kBack)));
  });
  CQualificationPlateDlg wizard(apiHeld, 200.0, nullptr);
  EXPECT_EQ(wizard.DoModal(), IDCANCEL) << "the facet's finish ends it";
  EXPECT_EQ(facet->calls, (std::vector<std::string>{"Initialise(2)", "Activated(0)", "Disable"}));
}

}  // namespace
