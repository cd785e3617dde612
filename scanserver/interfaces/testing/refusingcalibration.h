// A base for the tests' fakes of the calibration object: every member of its dual chain refuses
// with E_NOTIMPL, and a fake overrides the members its tests use.
#pragma once

#include "scanserver/interfaces/keskdscanner.h"

class RefusingCalibration : public DIQuorinScanner3 {
 public:
  HRESULT Get2DFOVLimits(double*, double*, double*, double*) override { return E_NOTIMPL; }
  HRESULT GetCalibrationMapID(VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetPerspectiveID(VARIANT*) override { return E_NOTIMPL; }
  HRESULT ReloadCalibration() override { return E_NOTIMPL; }
  HRESULT NotifyCalibrationChanged() override { return E_NOTIMPL; }
  HRESULT GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetUpdateInformation(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetUpdateSigma(double*) override { return E_NOTIMPL; }
  HRESULT IsCalibrationLoaded(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetFileName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetPreferredFOV2DCenteredChannel(LONG, double*, double*, double*, double*) override {
    return E_NOTIMPL;
  }
  HRESULT GetUpdateSigmaChannel(LONG, double*) override { return E_NOTIMPL; }
  HRESULT GetChannelTransformation(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetFOV2DChannel(LONG, double*, double*, double*, double*, double*, double*, double*,
                          double*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPreferredFOV2DChannel(LONG, double*, double*, double*, double*) override {
    return E_NOTIMPL;
  }
  HRESULT IsRectangular(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetFOVStreamChannel(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetNumberOfChannels(LONG*) override { return E_NOTIMPL; }
  HRESULT GetPixelFOVLimitsChannel(LONG, double*, double*, double*, double*, double*, double*,
                                   double*, double*) override {
    return E_NOTIMPL;
  }
  HRESULT put_FirstActiveLine(LONG) override { return E_NOTIMPL; }
  HRESULT get_FirstActiveLine(LONG*) override { return E_NOTIMPL; }
  HRESULT put_ActiveLineCount(LONG) override { return E_NOTIMPL; }
  HRESULT get_ActiveLineCount(LONG*) override { return E_NOTIMPL; }
  HRESULT put_LaserType(LONG) override { return E_NOTIMPL; }
  HRESULT get_LaserType(LONG*) override { return E_NOTIMPL; }
  HRESULT put_FrameRate(LONG) override { return E_NOTIMPL; }
  HRESULT get_FrameRate(LONG*) override { return E_NOTIMPL; }
  HRESULT put_LensType(LONG) override { return E_NOTIMPL; }
  HRESULT get_LensType(LONG*) override { return E_NOTIMPL; }
  HRESULT put_ScannerType(LONG) override { return E_NOTIMPL; }
  HRESULT get_ScannerType(LONG*) override { return E_NOTIMPL; }
  HRESULT get_CCDOrientation(LONG*) override { return E_NOTIMPL; }

 protected:
  ~RefusingCalibration() = default;
};
