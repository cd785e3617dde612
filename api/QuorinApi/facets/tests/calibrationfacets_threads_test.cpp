// The calibration facets over the measurement device and the test localiser driver: the
// scanner calibration facet holds the scanner's control for its run only, tracks while it
// holds it, and unblocks or ends nothing it does not hold; the localiser calibration facet
// reports the device's state and the localiser's properties, can never be initialised and
// leaves the device alone; and the facet ids the facets are made by.
#include <gtest/gtest.h>

#include <memory>

#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using NameList = std::vector<std::string>;
using pipelinetest::Eventually;
using StateSink = facettest::EventSink<&DIID__IMeasurementFacetScannerCalibrationEvents>;

class CalibrationFacets : public facettest::DeviceTest {
 protected:
  CalibrationFacets() { Connect(); }
};

// Makes the facet and connects the event sink before the test body runs, so the sink is in place
// for the first Initialise and sees the state changes from there on.
class ScannerCalibrationFacet : public facettest::ScannerTest {
 protected:
  ScannerCalibrationFacet() {
    facet = CreateFacet<IMeasurementFacetScannerCalibration>(
        IID_IMeasurementFacetScannerCalibration);
    sink = StateSink::AdviseOn(facet);
  }
  // Releases the facet while the sink still exists. Left to the members' own destruction, the sink
  // would go first, because members are destroyed in reverse order.
  ~ScannerCalibrationFacet() override { facet.Release(); }

  HRESULT Initialise(std::vector<Channel> channels) {
    return facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), &error);
  }
  // A failure is recorded but does not end the test: the caller then gets a null control and has
  // to check it where it matters.
  CComPtr<IUnknown> Control() {
    CComPtr<IUnknown> control;
    EXPECT_EQ(facet->GetControl(&control, &error), S_OK);
    return control;
  }
  // The states the facet's events reported, once count of them arrived.
  std::vector<LONG> States(size_t count) {
    // Events arrive from another thread, so their number is awaited before the values are read.
    EXPECT_TRUE(sink->events.WaitFor(count));
    std::vector<LONG> states;
    for (const auto& [dispid, state] : sink->events.Values()) {
      EXPECT_EQ(dispid, DISPID_ScannerCalibration_OnStateChange);
      states.push_back(state);
    }
    return states;
  }

  CComPtr<IMeasurementFacetScannerCalibration> facet;
  CComPtr<StateSink> sink;
  IQuorinApiError* error = nullptr;  // the recorder makes none
};

}  // namespace

TEST_F(ScannerCalibrationFacet, HoldsTheScannersControlForItsRunOnly) {
  CComPtr<IUnknown> none;
  // No run is active yet, so the control is refused. This is the first of the two BadState errors
  // expected below; the null pointer in the next call gives E_POINTER and records no error.
  EXPECT_EQ(facet->GetControl(&none, &error), E_FAIL);
  EXPECT_EQ(facet->GetControl(nullptr, &error), E_POINTER);
  ASSERT_EQ(Initialise({ScanningTracking, TactileTrigger}), S_OK) << "the tactile entry is ignored";
  EXPECT_EQ(device->GetState(), DeviceStateInterrupted) << "the scanner is blocked for the run";
  EXPECT_EQ(State(facet), DeviceStateInterrupted);
  CComPtr<IUnknown> control = Control();
  ASSERT_TRUE(control);
  EXPECT_EQ(control, Control()) << "the same control, a new reference each time";
  CComPtr<DICoMScannerModuleKeskD> module;
  EXPECT_EQ(control.QueryInterface(&module), S_OK) << "the scanner connection's raw control";

  CComPtr<ICycleScanning> cycle;
  // Cycles arrive asynchronously, and S_OK with a null cycle only means that none is waiting yet.
  // The call is therefore repeated until a cycle comes.
  ASSERT_TRUE(Eventually([&] {
    return facet->RetrieveTrackingCycle(&cycle, &error) == S_OK && cycle != nullptr;
  })) << "tracking goes on while the scanner is held";
  EXPECT_EQ(facet->RetrieveTrackingCycle(nullptr, &error), E_POINTER);

  EXPECT_EQ(facet->Disable(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  // The control is refused again as soon as the run has ended, which records the second BadState
  // error.
  EXPECT_EQ(facet->GetControl(&none, &error), E_FAIL);
  EXPECT_EQ(captureRuns.Last()->stops, 1) << "tracking stopped with the run";
  EXPECT_EQ(Errors(), (NameList{"CCoMScannerCalibrationFacet.GetControl:BadState",
                             "CCoMScannerCalibrationFacet.GetControl:BadState"}));
  // Initialise reports Ready for the run, then Interrupted for the block. Disable goes back the
  // same way: Ready when the block is lifted, then Idle when the run ends.
  EXPECT_EQ(States(4), (std::vector<LONG>{DeviceStateReady, DeviceStateInterrupted,
                                          DeviceStateReady, DeviceStateIdle}))
      << "fired on the facet's event thread, in order";
}

TEST_F(ScannerCalibrationFacet, AnEmptyChannelListStillHoldsTheScanner) {
  ASSERT_EQ(Initialise({}), S_OK);
  EXPECT_TRUE(Control());
  CComPtr<ICycleScanning> cycle;
  // Without a tracking channel the call still succeeds and leaves the cycle null; a missing
  // channel is not an error.
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
}

TEST_F(ScannerCalibrationFacet, ATriggerChannelIsRefusedAtActivation) {
  // The scanning trigger makes the whole call fail, although the tracking channel beside it is
  // accepted in the other tests. The device is left in its error state until Resume.
  EXPECT_EQ(Initialise({ScanningTracking, ScanningTrigger}), E_FAIL);
  EXPECT_EQ(device->GetState(), DeviceStateError);
  CComPtr<IUnknown> none;
  EXPECT_EQ(facet->GetControl(&none, &error), E_FAIL);
  device->Resume();
  // A block left behind would show here as Busy, the state that another tool's block gives the
  // device in the next test.
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "no block was taken";
}

TEST_F(ScannerCalibrationFacet, ItEndsNeitherAnotherFacetsRunNorAnotherToolsBlock) {
  devicetest::FakeFacet other;
  device->Initialise(_T("<Ready/>"), _T("<Measurement/>"), MString(), nullptr, &other);
  // The facet and the device answer differently: the device itself is Ready, but this facet
  // reports Busy because the active run is not its own.
  EXPECT_EQ(State(facet), DeviceStateBusy) << "the run is another facet's";
  EXPECT_EQ(facet->Disable(&error), S_OK);
  EXPECT_TRUE(device->IsActiveFacet(&other)) << "the other facet's run goes on";
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  // Ends the other facet's run on the device directly, so that the second half starts with the
  // tool's block as the only hold.
  device->Disable();

  CComPtr<IUnknown> tool = device->BlockScanner();
  EXPECT_EQ(device->GetState(), DeviceStateBusy);
  // With the scanner blocked by the tool, even an empty channel list cannot start a run. The
  // failed call must not take over the block, which the next two steps check.
  EXPECT_EQ(Initialise({}), E_FAIL);
  EXPECT_EQ(facet->Disable(&error), S_OK);
  // The final release cleans up as well, so it is checked separately from Disable: neither may
  // lift a block that the facet did not take.
  facet.Release();
  EXPECT_EQ(device->GetState(), DeviceStateBusy) << "the other tool still holds the scanner";
  device->UnblockScanner();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
}

TEST_F(ScannerCalibrationFacet, ItsFinalReleaseUnblocksTheScannerAndEndsItsRun) {
  ASSERT_EQ(Initialise({ScanningTracking}), S_OK);
  // The smart pointer is null after this, so the second Release in the fixture's destructor does
  // nothing.
  facet.Release();
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  EXPECT_FALSE(device->IsActiveFacet(nullptr));
}

TEST_F(ScannerCalibrationFacet, WithoutTheRootObjectOnlyTheHeldControlRemains) {
  ASSERT_EQ(Initialise({}), S_OK);
  // Drops the root object while the facet and the device live on. From here the calls that need
  // the root object fail with ApiUnavailable, while GetState and GetControl still answer.
  context.reset();
  EXPECT_EQ(State(facet), DeviceStateDisconnected);
  EXPECT_TRUE(Control()) << "held until the run is revoked";
  CComBSTR properties;
  EXPECT_EQ(facet->GetScannerProperties(&properties, &error), E_FAIL);
  EXPECT_EQ(facet->Initialise(0, nullptr, &error), E_FAIL);
  EXPECT_EQ(Errors(), (NameList{"CCoMScannerCalibrationFacet.GetScannerProperties:ApiUnavailable",
                             "CCoMScannerCalibrationFacet.Initialise:ApiUnavailable"}));
  // With the root object gone, the test lifts the block and ends the run on the device itself.
  device->UnblockScanner();
  device->Disable();
}

TEST_F(CalibrationFacets, AScannerBlockThatFailsHalfWayIsUndone) {
  // The null scanner connection has no control to hand out once the device has blocked it.
  auto facet =
      CreateFacet<IMeasurementFacetScannerCalibration>(IID_IMeasurementFacetScannerCalibration);
  IQuorinApiError* error = nullptr;
  // Initialise gets as far as blocking the scanner and fails at the next step, so the facet has to
  // take back what it had already done.
  EXPECT_EQ(facet->Initialise(0, nullptr, &error), E_FAIL);
  EXPECT_EQ(device->GetState(), DeviceStateError);
  // Resume clears only the error state; a block still in place would keep the device from being
  // Idle.
  device->Resume();
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the facet lifted the block it had taken";
}

TEST_F(CalibrationFacets, TheLocaliserCalibrationFacetIsNeverInitialised) {
  auto facet =
      CreateFacet<IMeasurementFacetLocaliserCalibration>(IID_IMeasurementFacetLocaliserCalibration);
  EXPECT_EQ(State(facet), DeviceStateIdle);
  Channel channel = TactileTracking;
  IQuorinApiError* error = nullptr;
  // A valid tracking channel is passed, so the refusal comes from the facet and not from a bad
  // argument.
  EXPECT_EQ(facet->Initialise(1, &channel, &error), E_FAIL);
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the device is not touched";
  // Disable succeeds although nothing was ever initialised, and a null error pointer is accepted.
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
  // The same call gives NotSupported while the root object exists and ApiUnavailable afterwards,
  // so the root object is checked first. The null output pointers above add no entry.
  EXPECT_EQ(Errors(), (NameList{"CCoMLocaliserCalibrationFacet.Initialise:NotSupported",
                             "CCoMLocaliserCalibrationFacet.Initialise:ApiUnavailable",
                             "CCoMLocaliserCalibrationFacet.GetLocaliserProperties:ApiUnavailable"}));
}

TEST_F(CalibrationFacets, TheLocaliserCalibrationFacetAnswersItsInterfacesOnly) {
  // Asks for the facet by its main interface's id but holds it through the base interface, so both
  // queries below start from the base.
  auto facet = CreateFacet<IMeasurementFacet>(IID_IMeasurementFacetLocaliserCalibration);
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(facet.QueryInterface(&container), E_NOINTERFACE) << "it has no events";
  CComPtr<IMeasurementFacetLocaliserCalibration> calibration;
  EXPECT_EQ(facet.QueryInterface(&calibration), S_OK);
}

// Without a root object entered (context id 0) a facet cannot be hooked: the factory answers
// the failure, hands out nothing and keeps nothing (the sanitizer tree sees a leak).
TEST(FacetFactory, ContextZeroIsAFailureNotAnExceptionNorALeak) {
  const GUID ids[] = {IID_IMeasurementFacetHandheldScanning, IID_IMeasurementFacetHandheldTactile,
                      IID_IMeasurementFacetLocaliserCalibration, IID_IMeasurementFacetPassiveScanning,
                      IID_IMeasurementFacetScanningRaw, IID_IMeasurementFacetScannerCalibration};
  for (const GUID& id : ids) {
    CComPtr<IUnknown> facet;
    // Each id is one the factory knows, so the context id 0 is the only reason left for the
    // failure.
    EXPECT_EQ(CreateMeasurementFacetObject(id, 0, &facet), E_FAIL);
    EXPECT_FALSE(facet);
  }
}

TEST_F(CalibrationFacets, FacetsAreMadeByTheirMainInterfacesIdOnly) {
  CComPtr<IUnknown> facet;
  // The context is valid in all these calls, which leaves the id as the cause. Besides IUnknown,
  // the facet's own class id and the base interface that facets share are refused.
  EXPECT_EQ(CreateMeasurementFacetObject(IID_IUnknown, context->id, &facet), E_INVALIDARG);
  EXPECT_EQ(CreateMeasurementFacetObject(CLSID_CCoMLocaliserCalibrationFacet, context->id, &facet),
            E_INVALIDARG);
  EXPECT_EQ(CreateMeasurementFacetObject(IID_IMeasurementFacet, context->id, &facet), E_INVALIDARG);
  EXPECT_FALSE(facet);
  // A known id with a null output pointer gives E_POINTER, not the E_INVALIDARG of the unknown
  // ids.
  EXPECT_EQ(CreateMeasurementFacetObject(IID_IMeasurementFacetLocaliserCalibration, context->id,
                                         nullptr),
            E_POINTER);
}
