// A fake of the sensor device object's laser, channel, capture and DLPC interfaces for the
// laser objects' tests: it records every call as "Name(arguments)", keeps the registers the
// lasers read back, and fails the calls a test names with E_FAIL. An unexpected call of the
// members it declares fails the test; the other members refuse with E_NOTIMPL.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/objectroot.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/testing/refusingsensor.h"

namespace objtest {

// Stands in for the sensor behind a laser object. The implemented members first pass through Call,
// which logs them and decides whether they fail; only then do setters store their value and
// getters copy it out, so a refused call is logged but changes nothing. Tests can preset the
// public registers directly, which leaves no entry in calls. Members that no laser should use end
// in Unexpected.
class FakeLaserSensor : public CComObjectRootEx<CComMultiThreadModel>,
                        public RefusingLaserPower,
                        public DICoKeskDstsBrioD,
                        public RefusingCapture,
                        public DICoKeskDstsDLPControl {
 public:
  BEGIN_COM_MAP(FakeLaserSensor)
    COM_INTERFACE_ENTRY(DICoKeskDstsLaserPower)
    COM_INTERFACE_ENTRY(DICoKeskDstsBrioD)
    COM_INTERFACE_ENTRY(DICoKeskDstsCapture)
    COM_INTERFACE_ENTRY(DICoKeskDstsDLPControl)
  END_COM_MAP()

  std::vector<std::string> calls;
  // A name is given without its arguments, for instance "SetLaserPower", and fails with any value
  // until the test removes it.
  std::set<std::string> failing;  // call names that answer E_FAIL
  USHORT laserPower = 0, integrationLines = 0, readChannel = 0;
  ULONG sequence = 0, writeMask = 7;
  VARIANT_BOOL dlpcEnabled = VARIANT_FALSE;

  HRESULT GetLaserPower(USHORT* power) override {
    // On failure the output is left untouched, so what a caller sees then comes from the laser
    // object and not from here.
    if (HRESULT hr = Call("GetLaserPower"); FAILED(hr)) return hr;
    *power = laserPower;
    return S_OK;
  }
  HRESULT SetLaserPower(USHORT power) override {
    // The power is logged even when the call fails, while the register keeps its old value.
    if (HRESULT hr = Call("SetLaserPower", power); FAILED(hr)) return hr;
    laserPower = power;
    return S_OK;
  }
  HRESULT LaserOn(VARIANT_BOOL) override { return Unexpected("LaserOn"); }
  HRESULT GetLaserEnabled(VARIANT_BOOL*) override { return Unexpected("GetLaserEnabled"); }

  HRESULT SetCaptureChannelSequence(ULONG value) override {
    if (HRESULT hr = Call("SetCaptureChannelSequence", value); FAILED(hr)) return hr;
    sequence = value;
    return S_OK;
  }
  HRESULT GetCaptureChannelSequence(ULONG* value) override {
    if (HRESULT hr = Call("GetCaptureChannelSequence"); FAILED(hr)) return hr;
    *value = sequence;
    return S_OK;
  }
  HRESULT SetReadChannelIndex(USHORT index) override {
    if (HRESULT hr = Call("SetReadChannelIndex", index); FAILED(hr)) return hr;
    readChannel = index;
    return S_OK;
  }
  HRESULT GetReadChannelIndex(USHORT*) override { return Unexpected("GetReadChannelIndex"); }
  HRESULT SetWriteChannelsMask(ULONG mask) override {
    if (HRESULT hr = Call("SetWriteChannelsMask", mask); FAILED(hr)) return hr;
    writeMask = mask;
    return S_OK;
  }
  HRESULT GetWriteChannelsMask(ULONG*) override { return Unexpected("GetWriteChannelsMask"); }
  HRESULT GetChannelVideoWindow(USHORT, USHORT*, USHORT*, USHORT*, USHORT*) override {
    return Unexpected("GetChannelVideoWindow");
  }

  HRESULT GetFrameRate(DOUBLE*) override { return Unexpected("GetFrameRate"); }
  HRESULT SetIntegrationLines(USHORT lines) override {
    if (HRESULT hr = Call("SetIntegrationLines", lines); FAILED(hr)) return hr;
    integrationLines = lines;
    return S_OK;
  }
  HRESULT GetIntegrationLines(USHORT* lines) override {
    if (HRESULT hr = Call("GetIntegrationLines"); FAILED(hr)) return hr;
    *lines = integrationLines;
    return S_OK;
  }

  HRESULT SetDLPC(USHORT rws, BYTE ueThreshold, USHORT, BYTE, BYTE, BYTE, BYTE, VARIANT_BOOL visel,
                  VARIANT_BOOL, VARIANT_BOOL freeze, BYTE, USHORT maxLp) override {
    // The text is complete with its arguments, so it goes to the one-argument Call. Flags are
    // logged as VARIANT_BOOL, -1 for true. Nothing is stored, so GetDLPC does not return these
    // values.
    return Call("SetDLPC(" + std::to_string(rws) + "," + std::to_string(ueThreshold) + "," +
                std::to_string(visel) + "," + std::to_string(freeze) + "," + std::to_string(maxLp) +
                ")");
  }
  HRESULT GetDLPC(USHORT* rws, BYTE*, USHORT*, BYTE*, BYTE*, BYTE*, BYTE*, VARIANT_BOOL*,
                  VARIANT_BOOL*, VARIANT_BOOL*, BYTE*, USHORT* maxLp) override {
    // Only the first and the last output are filled, with fixed values; the other ten keep what
    // the caller put in them.
    if (HRESULT hr = Call("GetDLPC"); FAILED(hr)) return hr;
    *rws = 11;
    *maxLp = 4000;
    return S_OK;
  }
  HRESULT SetDLPCEnabled(VARIANT_BOOL enabled) override {
    if (HRESULT hr = Call("SetDLPCEnabled", enabled); FAILED(hr)) return hr;
    dlpcEnabled = enabled;
    return S_OK;
  }
  HRESULT GetDLPCEnabled(VARIANT_BOOL* enabled) override {
    if (HRESULT hr = Call("GetDLPCEnabled"); FAILED(hr)) return hr;
    *enabled = dlpcEnabled;
    return S_OK;
  }

 private:
  HRESULT Call(const std::string& call) {
    calls.push_back(call);
    // Cuts the name off at the bracket, so "SetLaserPower(4032)" is looked up as "SetLaserPower".
    // A getter's entry has no bracket, and then the whole text is the name.
    const std::string name = call.substr(0, call.find('('));
    return failing.count(name) != 0 ? E_FAIL : S_OK;
  }
  // Takes every integer type the setters use, including VARIANT_BOOL, so enabling DLPC is logged
  // as "SetDLPCEnabled(-1)".
  HRESULT Call(const std::string& name, long long value) {
    return Call(name + "(" + std::to_string(value) + ")");
  }
  HRESULT Unexpected(const char* name) {
    // Marks the test as failed but lets it run on, with E_NOTIMPL going back to the laser. The
    // call is not added to calls.
    ADD_FAILURE() << "unexpected call " << name;
    return E_NOTIMPL;
  }
};

}  // namespace objtest
