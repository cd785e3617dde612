// Bases for the tests' fakes of the sensor device object: every member of a setting family or of
// the control interface refuses with E_NOTIMPL, and a fake overrides the members its tests use.
#pragma once

#include "scanserver/interfaces/keskdscanner.h"

class RefusingCapture : public DICoKeskDstsCapture2 {
 public:
  HRESULT SetVideoWindow(USHORT, USHORT, USHORT, USHORT) override { return E_NOTIMPL; }
  HRESULT GetVideoWindow(USHORT*, USHORT*, USHORT*, USHORT*) override { return E_NOTIMPL; }
  HRESULT SetSensorWindow(USHORT, USHORT, USHORT, USHORT) override { return E_NOTIMPL; }
  HRESULT GetSensorWindow(USHORT*, USHORT*, USHORT*, USHORT*) override { return E_NOTIMPL; }
  HRESULT SetRowDelay(USHORT) override { return E_NOTIMPL; }
  HRESULT GetRowDelay(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetFrameDelay(USHORT) override { return E_NOTIMPL; }
  HRESULT GetFrameDelay(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetIntegrationLines(USHORT) override { return E_NOTIMPL; }
  HRESULT GetIntegrationLines(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetIntegrationTime(ULONG) override { return E_NOTIMPL; }
  HRESULT GetIntegrationTime(ULONG*) override { return E_NOTIMPL; }
  HRESULT EnableSubsampling(BYTE, BYTE, BYTE, BYTE, BYTE) override { return E_NOTIMPL; }
  HRESULT DisableSubsampling() override { return E_NOTIMPL; }
  HRESULT GetPixelRate(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT GetFrameRate(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT CalculateFrameRate(BYTE, BYTE, BYTE, BYTE, BYTE, USHORT, USHORT, USHORT, USHORT,
                             DOUBLE*) override {
    return E_NOTIMPL;
  }
  HRESULT CalculateExposurePercentage(ULONG, double*) override { return E_NOTIMPL; }
  HRESULT GetSubsampling(VARIANT_BOOL*, BYTE*, BYTE*, BYTE*, BYTE*, BYTE*) override {
    return E_NOTIMPL;
  }
  HRESULT GetCaptureTimeParameters(double*, double*) override { return E_NOTIMPL; }
};

class RefusingTriggering : public DICoKeskDstsTriggering {
 public:
  HRESULT SetTriggering(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetTriggering(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetTriggerMode(ULONG) override { return E_NOTIMPL; }
  HRESULT GetTriggerMode(ULONG*) override { return E_NOTIMPL; }
  HRESULT SetTriggerActiveState(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetTriggerActiveState(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetTriggerSinglePulseDelay(USHORT) override { return E_NOTIMPL; }
  HRESULT GetTriggerSinglePulseDelay(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetTriggerSinglePulseDelayS(double) override { return E_NOTIMPL; }
  HRESULT GetTriggerSinglePulseDelayS(double*) override { return E_NOTIMPL; }
  HRESULT SetTriggerRepeatPulseDelay(USHORT) override { return E_NOTIMPL; }
  HRESULT GetTriggerRepeatPulseDelay(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetTriggerRepeatPulseDelayS(double) override { return E_NOTIMPL; }
  HRESULT GetTriggerRepeatPulseDelayS(double*) override { return E_NOTIMPL; }
  HRESULT SetTriggerSinglePulseWidth(USHORT) override { return E_NOTIMPL; }
  HRESULT GetTriggerSinglePulseWidth(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetTriggerRepeatPulseWidth(USHORT) override { return E_NOTIMPL; }
  HRESULT GetTriggerRepeatPulseWidth(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetTriggerRepeatPulseCount(USHORT) override { return E_NOTIMPL; }
  HRESULT GetTriggerRepeatPulseCount(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetTriggerPulseWidthS(double) override { return E_NOTIMPL; }
  HRESULT GetTriggerPulseWidthS(double*) override { return E_NOTIMPL; }
  HRESULT SetTriggerSkipPulseCount(USHORT) override { return E_NOTIMPL; }
  HRESULT GetTriggerSkipPulseCount(USHORT*) override { return E_NOTIMPL; }
};

class RefusingLaserPower : public DICoKeskDstsLaserPower {
 public:
  HRESULT GetLaserPower(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetLaserPower(USHORT) override { return E_NOTIMPL; }
  HRESULT SetPerLineLPTableValue(SHORT, USHORT) override { return E_NOTIMPL; }
  HRESULT GetPerLineLPTableValue(SHORT, USHORT*) override { return E_NOTIMPL; }
  HRESULT SetPerLineLPTableOffset(USHORT) override { return E_NOTIMPL; }
  HRESULT GetPerLineLPTableOffset(USHORT*) override { return E_NOTIMPL; }
  HRESULT SetPerLineLPTable(VARIANT) override { return E_NOTIMPL; }
  HRESULT GetPerLineLPTable(VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetLinearisationLPLUTValue(SHORT, USHORT) override { return E_NOTIMPL; }
  HRESULT GetLinearisationLPLUTValue(SHORT, USHORT*) override { return E_NOTIMPL; }
  HRESULT SetLinearisationLPLUT(VARIANT) override { return E_NOTIMPL; }
  HRESULT GetLinearisationLPLUT(VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetLaserEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetLaserEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT LaserOn(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT CalculateLaserPowerPercentage(USHORT, double*) override { return E_NOTIMPL; }
};

class RefusingDLPControl : public DICoKeskDstsDLPControl {
 public:
  HRESULT SetDLPC(USHORT, BYTE, USHORT, BYTE, BYTE, BYTE, BYTE, VARIANT_BOOL, VARIANT_BOOL,
                  VARIANT_BOOL, BYTE, USHORT) override {
    return E_NOTIMPL;
  }
  HRESULT GetDLPC(USHORT*, BYTE*, USHORT*, BYTE*, BYTE*, BYTE*, BYTE*, VARIANT_BOOL*,
                  VARIANT_BOOL*, VARIANT_BOOL*, BYTE*, USHORT*) override {
    return E_NOTIMPL;
  }
  HRESULT SetDLPCEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT GetDLPCEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

class RefusingSensorFamily : public DICoKeskDstsSensor {
 public:
  HRESULT GetVisorOpen(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetTemperature(USHORT, double*) override { return E_NOTIMPL; }
  HRESULT GetScannerType(LONG*) override { return E_NOTIMPL; }
};

class RefusingKeskDControl : public DICoKeskDControl {
 public:
  HRESULT Connect(BSTR) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT ApplySettings(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT StopCapture() override { return E_NOTIMPL; }
  HRESULT StartCapture(BSTR) override { return E_NOTIMPL; }
};
