// Bases for the tests' fakes of the sensor device object: every member of a setting family or of
// the control interface fails the test as unexpected and refuses with E_NOTIMPL, and a fake
// overrides the members its tests use.
#pragma once

#include "platform/testing/stubs.h"
#include "scanserver/interfaces/keskdscanner.h"

// Splits the sensor device into separate bases, one for each interface, so that a fake takes on
// just the family its test touches. The bases share no state and don't call each other; every
// override goes straight to stubs::Unexpected with its own name and returns what that gives. A
// call that reaches one of them therefore leaves its out parameters as the caller set them.
// Setters and getters are independent too, so a fake that must remember a setting overrides both
// and holds the value itself.
class RefusingCapture : public DICoKeskDstsCapture2 {
 public:
  // The video window and the sensor window are separate pairs with the same parameter types, so an
  // override on the wrong pair still compiles and shows up as an unexpected call under the other
  // name.
  HRESULT SetVideoWindow(USHORT, USHORT, USHORT, USHORT) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetVideoWindow(USHORT*, USHORT*, USHORT*, USHORT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT SetSensorWindow(USHORT, USHORT, USHORT, USHORT) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetSensorWindow(USHORT*, USHORT*, USHORT*, USHORT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT SetRowDelay(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetRowDelay(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetFrameDelay(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameDelay(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetIntegrationLines(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetIntegrationLines(USHORT*) override { return stubs::Unexpected(__func__); }
  // Integration time is a ULONG while integration lines are a USHORT. Keep the exact parameter
  // types in a fake and mark its methods override, so that a mismatch is a compile error and not a
  // hidden overload that leaves the refusal in place.
  HRESULT SetIntegrationTime(ULONG) override { return stubs::Unexpected(__func__); }
  HRESULT GetIntegrationTime(ULONG*) override { return stubs::Unexpected(__func__); }
  HRESULT EnableSubsampling(BYTE, BYTE, BYTE, BYTE, BYTE) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT DisableSubsampling() override { return stubs::Unexpected(__func__); }
  HRESULT GetPixelRate(DOUBLE*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameRate(DOUBLE*) override { return stubs::Unexpected(__func__); }
  // The calculating members refuse as well: nothing is worked out from the arguments, so a test
  // that needs a rate has to supply it in its fake.
  HRESULT CalculateFrameRate(BYTE, BYTE, BYTE, BYTE, BYTE, USHORT, USHORT, USHORT, USHORT,
                             DOUBLE*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT CalculateExposurePercentage(ULONG, double*) override {
    return stubs::Unexpected(__func__);
  }
  // Reads back in one call what EnableSubsampling and DisableSubsampling set between them: a flag
  // and five bytes. A fake that models subsampling has to keep all three consistent.
  HRESULT GetSubsampling(VARIANT_BOOL*, BYTE*, BYTE*, BYTE*, BYTE*, BYTE*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetCaptureTimeParameters(double*, double*) override {
    return stubs::Unexpected(__func__);
  }
};

// Refuses the trigger settings. Several of them come twice, once with a USHORT and once under a
// name ending in S with a double, and the two forms are separate members here.
class RefusingTriggering : public DICoKeskDstsTriggering {
 public:
  HRESULT SetTriggering(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggering(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerMode(ULONG) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerMode(ULONG*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerActiveState(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerActiveState(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerSinglePulseDelay(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerSinglePulseDelay(USHORT*) override { return stubs::Unexpected(__func__); }
  // No conversion links this to SetTriggerSinglePulseDelay. A fake that overrides just the USHORT
  // form still fails the test when the code under test uses the double form.
  HRESULT SetTriggerSinglePulseDelayS(double) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerSinglePulseDelayS(double*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerRepeatPulseDelay(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerRepeatPulseDelay(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerRepeatPulseDelayS(double) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerRepeatPulseDelayS(double*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerSinglePulseWidth(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerSinglePulseWidth(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerRepeatPulseWidth(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerRepeatPulseWidth(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerRepeatPulseCount(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerRepeatPulseCount(USHORT*) override { return stubs::Unexpected(__func__); }
  // Unlike the delays, the width has a single double form beside separate USHORT members for the
  // single and the repeat pulse.
  HRESULT SetTriggerPulseWidthS(double) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerPulseWidthS(double*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggerSkipPulseCount(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerSkipPulseCount(USHORT*) override { return stubs::Unexpected(__func__); }
};

// Refuses the laser settings, including the two tables, which can be reached entry by entry or as
// a whole in a VARIANT.
class RefusingLaserPower : public DICoKeskDstsLaserPower {
 public:
  HRESULT GetLaserPower(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetLaserPower(USHORT) override { return stubs::Unexpected(__func__); }
  // Entry access and whole-table access don't share storage here; a fake that offers both must
  // back them with the same table, or a value set through one won't be seen through the other.
  HRESULT SetPerLineLPTableValue(SHORT, USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetPerLineLPTableValue(SHORT, USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetPerLineLPTableOffset(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetPerLineLPTableOffset(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetPerLineLPTable(VARIANT) override { return stubs::Unexpected(__func__); }
  HRESULT GetPerLineLPTable(VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetLinearisationLPLUTValue(SHORT, USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetLinearisationLPLUTValue(SHORT, USHORT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT SetLinearisationLPLUT(VARIANT) override { return stubs::Unexpected(__func__); }
  HRESULT GetLinearisationLPLUT(VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetLaserEnabled(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT GetLaserEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  // Distinct from SetLaserEnabled: a fake that overrides one of them still refuses the other.
  HRESULT LaserOn(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT CalculateLaserPowerPercentage(USHORT, double*) override {
    return stubs::Unexpected(__func__);
  }
};

// Refuses the DLPC settings, which travel as one block of twelve values, with the enabling flag
// set and read apart from it.
class RefusingDLPControl : public DICoKeskDstsDLPControl {
 public:
  HRESULT SetDLPC(USHORT, BYTE, USHORT, BYTE, BYTE, BYTE, BYTE, VARIANT_BOOL, VARIANT_BOOL,
                  VARIANT_BOOL, BYTE, USHORT) override {
    return stubs::Unexpected(__func__);
  }
  // The outputs stand in the same order as the inputs of SetDLPC. Many neighbours have the same
  // type, so a fake that swaps two of them still compiles.
  HRESULT GetDLPC(USHORT*, BYTE*, USHORT*, BYTE*, BYTE*, BYTE*, BYTE*, VARIANT_BOOL*,
                  VARIANT_BOOL*, VARIANT_BOOL*, BYTE*, USHORT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT SetDLPCEnabled(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT GetDLPCEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
};

// Refuses the three read-only queries; there are no setters in this family, so a fake just returns
// the values its test wants.
class RefusingSensorFamily : public DICoKeskDstsSensor {
 public:
  HRESULT GetVisorOpen(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT GetTemperature(USHORT, double*) override { return stubs::Unexpected(__func__); }
  HRESULT GetScannerType(LONG*) override { return stubs::Unexpected(__func__); }
};

// Refuses the control interface, where connecting, applying settings and capturing are separate
// calls. The base enforces no order among them; a fake that cares whether Connect came before
// StartCapture has to track it.
class RefusingKeskDControl : public DICoKeskDControl {
 public:
  HRESULT Connect(BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT Disconnect() override { return stubs::Unexpected(__func__); }
  // Refuses like the rest and doesn't answer VARIANT_FALSE, so even a mere check of the connection
  // needs an override.
  HRESULT IsConnected(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT ApplySettings(BSTR, BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT StopCapture() override { return stubs::Unexpected(__func__); }
  HRESULT StartCapture(BSTR) override { return stubs::Unexpected(__func__); }
};
