// The facet base over the measurement device and the test localiser driver: binding through
// the context registry, the state a facet reports, Cleanup of the run it owns, and the
// forwarding of worker-thread errors; a facet that outlives its root object.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"

namespace {

using devicetest::ErrorName;
using devicetest::Recorder;

// The fixture tests drive one device through two recording facets and compare what each of them
// reports. Calls from the device come back as Activate, Revoke and OnStateChange, which only
// append to recorders, so a test waits on a recorder before it relies on an entry. The usual order
// is Connect, Initialise, wait for the activation, then Start with the id it recorded. Errors are
// compared as text made by ErrorName.
class TestFacet : public MHandheldFacetBase {
 public:
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  void OnStatusMessage(const MString&) override {}
  void Activate(LONG measurementId) override { activations.Add(measurementId); }
  void Revoke() override { revocations.Add(0); }
  // Records the state as this facet sees it: with the device ready, the owner of the run records
  // Ready and the other facet Busy.
  void OnStateChange(DeviceState state) override { states.Add(TranslateDeviceState(state)); }
  void RaiseEventStateChange(DeviceState) override {}
  void RaiseEventStatusMessage(const MString&) override {}

  // Passing this as the last argument makes the facet the owner of the run. The facet must be
  // hooked to a context first, because GetCurrentProfileXmlInfo throws ContextNotSet otherwise.
  void Initialise(IHandheldMeasurementDevice* device) {
    device->Initialise(GetCurrentProfileXmlInfo(528), GetCurrentProfileXmlInfo(516), MString(),
                       nullptr, this);
  }
  HRESULT Guarded(std::function<HRESULT()> body) { return GuardComMethod(nullptr, body); }

  Recorder<LONG> activations;
  Recorder<int> revocations;
  Recorder<DeviceState> states;
};

class FacetBase : public facettest::DeviceTest {
 protected:
  FacetBase() {
    // The facets are bound by the context's id, so they can still be called after the context has
    // gone.
    first.HookDeviceStateChange(context->id);
    second.HookDeviceStateChange(context->id);
  }
  // The device goes before the facets, which it may still hold as its active facet.
  ~FacetBase() override { ReleaseDevice(); }

  TestFacet first;
  TestFacet second;
};

// Returns an empty string if f raised nothing, otherwise text such as
// MHandheldFacetBase.Cleanup:Execute. Exceptions of other types pass through to the test.
template <class F>
MString RaisedError(F f) {
  try {
    f();
  } catch (const MException& e) {
    return ErrorName(e);
  }
  return MString();
}

}  // namespace

TEST(ApiContextRegistry, IdsAreNonZeroAndNeverReused) {
  class Nothing : public IMeasurementContext {
    MString GetLocaleName() override { return MString(); }
    MString GetPersistencePath() override { return MString(); }
    MString GetCurrentProfileXmlInfo(LONG) override { return MString(); }
    IHandheldMeasurementDevice* GetMeasurementDevice() override { return nullptr; }
    void OnSpontaneousMeasurementFacetError(const MException&) override {}
    void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  } a, b;
  const DWORD first = MApiContextRegistry::Register(&a);
  MApiContextRegistry::Unregister(first);
  // Registered after the first id was given back, so a registry that recycled ids would fail the
  // comparison below.
  const DWORD second = MApiContextRegistry::Register(&b);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(MApiContextRegistry::Find(second).Get(), &b);
  EXPECT_FALSE(MApiContextRegistry::Find(first));
  EXPECT_FALSE(MApiContextRegistry::Find(0));
  MApiContextRegistry::Unregister(second);
}

TEST_F(FacetBase, AnUnboundFacetHasNoContext) {
  TestFacet unbound;
  EXPECT_EQ(RaisedError([&] { unbound.GetApiContext(); }),
            _T("MHandheldFacetBase.GetApiContext:ContextNotSet"));
  EXPECT_EQ(RaisedError([&] { unbound.GetMeasurementDevice(); }),
            _T("MHandheldFacetBase.GetMeasurementDevice:ContextNotSet"));
  EXPECT_EQ(RaisedError([&] { unbound.GetCurrentProfileXmlInfo(528); }),
            _T("MHandheldFacetBase.GetCurrentProfile:ContextNotSet"));
  // Unlike the getters above, the state query and Cleanup accept a missing context; an exception
  // from either would fail the test.
  EXPECT_EQ(unbound.GetFacetState(), DeviceStateDisconnected);
  unbound.Cleanup(1);
}

TEST_F(FacetBase, OnlyTheFacetThatOwnsTheRunSeesIt) {
  Connect();
  ASSERT_TRUE(first.states.WaitFor(1)) << "the hook delivers the device's transitions";
  EXPECT_EQ(first.GetFacetState(), DeviceStateIdle);
  first.Initialise(device.get());
  ASSERT_TRUE(first.activations.WaitFor(1));
  EXPECT_EQ(first.GetFacetState(), DeviceStateReady);
  // There is one device state, but a run owned by another facet is reported as Busy, whether it is
  // ready or measuring.
  EXPECT_EQ(second.GetFacetState(), DeviceStateBusy);
  EXPECT_EQ(first.states.Values().back(), DeviceStateReady);
  EXPECT_EQ(second.states.Values().back(), DeviceStateBusy);
  device->Start(first.activations.Values()[0]);
  EXPECT_EQ(first.GetFacetState(), DeviceStateMeasuring);
  EXPECT_EQ(second.GetFacetState(), DeviceStateBusy);

  second.Cleanup(0);
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring) << "a facet without the run leaves it";
  // The owner's Cleanup ends the run even while measuring: the device goes idle, the owner is
  // revoked once, and the other facet changes from Busy to Idle.
  first.Cleanup(first.activations.Values()[0]);
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  EXPECT_EQ(first.revocations.Count(), 1u);
  EXPECT_EQ(second.GetFacetState(), DeviceStateIdle);
}

TEST_F(FacetBase, CleanupWhileInterruptedFailsAndKeepsTheDeviceInterrupted) {
  Connect();
  first.Initialise(device.get());
  device->BlockLocaliser();
  ASSERT_EQ(device->GetState(), DeviceStateInterrupted);
  try {
    first.Cleanup(1);
    // Without this, a Cleanup that raised nothing would skip the checks in the handler.
    FAIL() << "Cleanup succeeded";
  } catch (const MException& e) {
    EXPECT_EQ(ErrorName(e), _T("MHandheldFacetBase.Cleanup:Execute"));
    // The exception carries more than one error: the default choice is Execute, and -2 selects the
    // Interrupted behind it.
    EXPECT_EQ(ErrorName(e, -2), _T("MHandheldFacetBase.Cleanup:Interrupted"));
  }
  EXPECT_EQ(device->GetState(), DeviceStateInterrupted);
  EXPECT_EQ(first.revocations.Count(), 0u);
}

TEST_F(FacetBase, WorkerErrorsReachTheDeviceThroughTheRootObject) {
  Connect();
  first.Initialise(device.get());
  MError error(_T("Worker"), _T("Run"), _T("Failed"));
  // The error travels from the facet to the context, on to the device, which enters its error
  // state, and from there to the client.
  first.OnSpontaneousError(MException(error));
  ASSERT_TRUE(context->errors.WaitFor(1));
  ASSERT_TRUE(root.errors.WaitFor(1)) << "the device reports it to the client";
  EXPECT_EQ(device->GetState(), DeviceStateError);
  first.OnUnhandledException(nullptr);
  EXPECT_EQ(context->crashes, 1);
}

TEST_F(FacetBase, TheGuardTurnsErrorsIntoFailuresAndReportsOtherExceptions) {
  EXPECT_EQ(first.Guarded([] { return S_FALSE; }), S_FALSE);
  // The lambda has no return statement, so its result type must be spelled out; it would be
  // deduced as void and not fit Guarded's parameter. An MException becomes E_FAIL and is not
  // counted as a crash.
  EXPECT_EQ(first.Guarded([]() -> HRESULT { ThrowError(_T("A"), _T("B"), _T("C")); }), E_FAIL);
  EXPECT_EQ(context->crashes, 0);
  // Anything else is reported to the context and then still reaches the caller.
  EXPECT_THROW(first.Guarded([]() -> HRESULT { throw 7; }), int);
  EXPECT_EQ(context->crashes, 1);
}

TEST_F(FacetBase, AFacetThatOutlivesItsRootObjectIsOrphaned) {
  Connect();
  first.Initialise(device.get());
  context.reset();
  // An orphaned facet returns null here, where one that was never bound throws ContextNotSet.
  EXPECT_FALSE(first.GetMeasurementDevice());
  EXPECT_FALSE(first.GetApiContext());
  EXPECT_EQ(first.GetFacetState(), DeviceStateDisconnected);
  EXPECT_EQ(RaisedError([&] { first.GetCurrentProfileXmlInfo(528); }),
            _T("MHandheldFacetBase.GetCurrentProfile:ApiUnavailable"));
  first.Cleanup(1);
  EXPECT_EQ(device->GetState(), DeviceStateReady) << "the device can no longer be reached";
  // With no context left to receive them, both reports must simply return; reaching the end of the
  // test is the check.
  first.OnSpontaneousError(MException(MError(_T("Worker"), _T("Run"), _T("Dropped"))));
  first.OnUnhandledException(nullptr);
}
