// The localiser calibration facet over the measurement device and the test localiser driver:
// it reports the device's state and the localiser's properties, can never be initialised and
// leaves the device alone; and the facet ids the facets are made by.
#include <gtest/gtest.h>

#include <memory>

#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "api/QuorinApi/facets/measurementfacets.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/connectionpoint.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using Names = std::vector<std::string>;

class ThreadErrors : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
};

class CalibrationFacets : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(devicetest::RegisterTestLocaliser(), S_OK); }

  CalibrationFacets() {
    devicetest::InstallErrorMessages();
    scheduler.Enable(device.get());
    device->Connect(CLSID_TestLocaliser, kScannerDriverIdNone, _T("<TestLocaliser/>"),
                    _T("<NoScanner/>"));
  }
  ~CalibrationFacets() override {
    scheduler.Disable();
    context.reset();
    device.reset();
  }

  template <class I>
  CComPtr<I> Create(const GUID& facetId) {
    CComPtr<IUnknown> made;
    EXPECT_EQ(CreateMeasurementFacetObject(facetId, context->id, &made), S_OK);
    CComPtr<I> facet;
    EXPECT_EQ(made.QueryInterface(&facet), S_OK);
    return facet;
  }
  DeviceState State(IMeasurementFacet* facet) {
    DeviceState state = DeviceStateError;
    EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
    return state;
  }

  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  devicetest::FakeRoot root;
  ThreadErrors threadErrors;
  MMeasurementDeviceScheduler scheduler{&threadErrors};
  std::unique_ptr<MHandheldMeasurementDeviceSynchronised> device =
      std::make_unique<MHandheldMeasurementDeviceSynchronised>(&root, &scheduler, &root, &root);
  std::unique_ptr<facettest::TestContext> context =
      std::make_unique<facettest::TestContext>(device.get());
  facettest::ErrorObjects errors;
};

}  // namespace

TEST_F(CalibrationFacets, TheLocaliserCalibrationFacetIsNeverInitialised) {
  auto facet =
      Create<IMeasurementFacetLocaliserCalibration>(IID_IMeasurementFacetLocaliserCalibration);
  EXPECT_EQ(State(facet), DeviceStateIdle);
  Channel channel = TactileTracking;
  IQuorinApiError* error = nullptr;
  EXPECT_EQ(facet->Initialise(1, &channel, &error), E_FAIL);
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the device is not touched";
  EXPECT_EQ(facet->Disable(nullptr), S_OK);
  CComBSTR properties;
  EXPECT_EQ(facet->GetLocaliserProperties(&properties, nullptr), S_OK);
  EXPECT_NE(properties.Length(), 0u);
  EXPECT_EQ(facet->GetLocaliserProperties(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(facet->GetState(nullptr, nullptr), E_POINTER);

  context.reset();
  EXPECT_EQ(State(facet), DeviceStateDisconnected);
  EXPECT_EQ(facet->Initialise(0, nullptr, &error), E_FAIL);
  CComBSTR none;
  EXPECT_EQ(facet->GetLocaliserProperties(&none, &error), E_FAIL);
  EXPECT_EQ(facettest::ErrorObjects::Names(),
            (Names{"CCoMLocaliserCalibrationFacet.Initialise:NotSupported",
                   "CCoMLocaliserCalibrationFacet.Initialise:ApiUnavailable",
                   "CCoMLocaliserCalibrationFacet.GetLocaliserProperties:ApiUnavailable"}));
}

TEST_F(CalibrationFacets, TheLocaliserCalibrationFacetAnswersItsInterfacesOnly) {
  auto facet = Create<IMeasurementFacet>(IID_IMeasurementFacetLocaliserCalibration);
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(facet.QueryInterface(&container), E_NOINTERFACE) << "it has no events";
  CComPtr<IMeasurementFacetLocaliserCalibration> calibration;
  EXPECT_EQ(facet.QueryInterface(&calibration), S_OK);
}

TEST_F(CalibrationFacets, FacetsAreMadeByTheirMainInterfacesIdOnly) {
  CComPtr<IUnknown> facet;
  EXPECT_EQ(CreateMeasurementFacetObject(IID_IUnknown, context->id, &facet), E_INVALIDARG);
  EXPECT_EQ(CreateMeasurementFacetObject(CLSID_CCoMLocaliserCalibrationFacet, context->id, &facet),
            E_INVALIDARG);
  EXPECT_EQ(CreateMeasurementFacetObject(IID_IMeasurementFacet, context->id, &facet), E_INVALIDARG);
  EXPECT_FALSE(facet);
  EXPECT_EQ(CreateMeasurementFacetObject(IID_IMeasurementFacetLocaliserCalibration, context->id,
                                         nullptr),
            E_POINTER);
}
