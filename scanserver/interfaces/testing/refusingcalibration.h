// A base for the tests' fakes of the calibration object: every member of its dual chain fails the
// test as unexpected and refuses with E_NOTIMPL, and a fake overrides the members its tests use.
#pragma once

#include "platform/testing/stubs.h"
#include "scanserver/interfaces/keskdscanner.h"

// Lets a test fake implement only the calls it expects while the rest of the calibration interface
// still compiles. Each override hands its own name to stubs::Unexpected and returns the result, so
// a stray call is reported by member name and leaves its out parameters unwritten. No state is
// kept here, and a member of the interface that isn't overridden below stays the fake's own job.
class RefusingCalibration : public DIQuorinScanner3 {
 public:
  // __func__ is the bare member name, here "Get2DFOVLimits", without the class; two fakes in one
  // test therefore report a stray call alike.
  HRESULT Get2DFOVLimits(double*, double*, double*, double*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetCalibrationMapID(VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetPerspectiveID(VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT ReloadCalibration() override { return stubs::Unexpected(__func__); }
  HRESULT NotifyCalibrationChanged() override { return stubs::Unexpected(__func__); }
  HRESULT GetDescription(BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT GetUpdateInformation(BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT GetUpdateSigma(double*) override { return stubs::Unexpected(__func__); }
  HRESULT IsCalibrationLoaded(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFileName(BSTR*) override { return stubs::Unexpected(__func__); }
  // The channel forms don't forward to the forms without a channel, so a fake must override each
  // form that the code under test calls.
  HRESULT GetPreferredFOV2DCenteredChannel(LONG, double*, double*, double*, double*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetUpdateSigmaChannel(LONG, double*) override { return stubs::Unexpected(__func__); }
  HRESULT GetChannelTransformation(LONG, VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFOV2DChannel(LONG, double*, double*, double*, double*, double*, double*, double*,
                          double*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetPreferredFOV2DChannel(LONG, double*, double*, double*, double*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT IsRectangular(LONG, VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFOVStreamChannel(LONG, VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetNumberOfChannels(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetPixelFOVLimitsChannel(LONG, double*, double*, double*, double*, double*, double*,
                                   double*, double*) override {
    return stubs::Unexpected(__func__);
  }
  // The put_ and get_ members aren't tied together: a fake that overrides put_FirstActiveLine
  // alone still refuses get_FirstActiveLine, and one that should read back what was set needs its
  // own field.
  HRESULT put_FirstActiveLine(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_FirstActiveLine(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_ActiveLineCount(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_ActiveLineCount(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_LaserType(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_LaserType(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_FrameRate(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_FrameRate(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_LensType(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_LensType(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_ScannerType(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_ScannerType(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT get_CCDOrientation(LONG*) override { return stubs::Unexpected(__func__); }

 protected:
  // Protected, so outside code can't delete a fake through a RefusingCalibration pointer or
  // declare a plain object of this type; the derived fake destroys it as its base part.
  ~RefusingCalibration() = default;
};
