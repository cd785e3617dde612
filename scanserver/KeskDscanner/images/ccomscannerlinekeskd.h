// CCoMScannerLineKeskD: one scan line (the laser line of one frame) on its way from the scanner
// module to the capture store and its clients. It owns a 2D scan stripe and shows its points
// and attributes as arrays; _GetScanStripe hands the whole stripe over in its binary form. The
// object's lock guards the stripe and the real-time flag, so clients may read while the module
// still sets attributes. The point type reads inverted: the stripe's 1 (a line made from a
// pixel stripe) is the line's 0.
#pragma once

#include <memory>

#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/acquisition/linestripepool.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kScannerLineRegistration;

class CCoMScannerLineKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CCoMScannerLineKeskD, &CLSID_CoMScannerLineKeskD>,
                             public IDispatchImpl<CCoMScannerLineKeskD, DIScannerLine3>,
                             public IDispatchImpl<CCoMScannerLineKeskD, DIScannerLineRealTime>,
                             public IDispatchImpl<CCoMScannerLineKeskD, DITriggerNumber>,
                             public IDispatchImpl<CCoMScannerLineKeskD, DITemperature>,
                             public IDispatchImpl<CCoMScannerLineKeskD, DIFrequency>,
                             public IDispatchImpl<CCoMScannerLineKeskD, DIScannerLineTransfer> {
 public:
  BEGIN_COM_MAP(CCoMScannerLineKeskD)
    COM_INTERFACE_ENTRY(DICoMScannerLine)
    COM_INTERFACE_ENTRY(DIScannerLine2)
    COM_INTERFACE_ENTRY(DIScannerLine3)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerLine3)
    COM_INTERFACE_ENTRY(DIScannerLineRealTime)
    COM_INTERFACE_ENTRY(DITriggerNumber)
    COM_INTERFACE_ENTRY(DITemperature)
    COM_INTERFACE_ENTRY(DIFrequency)
    COM_INTERFACE_ENTRY(DIScannerLineTransfer)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kScannerLineRegistration)

  BEGIN_DISPATCH_MAP(CCoMScannerLineKeskD, DIScannerLine3)
    DISP_PROPGET(1, u"FrameNumber", get_FrameNumber)
    DISP_PROPPUT(1, u"FrameNumber", put_FrameNumber)
    DISP_METHOD(2, u"GetPointData", GetPointData)
    DISP_METHOD(3, u"SetPointData", SetPointData)
    DISP_METHOD(4, u"GetQuality", GetQuality)
    DISP_METHOD(5, u"SetQuality", SetQuality)
    DISP_METHOD(6, u"GetIntensity", GetIntensity)
    DISP_METHOD(7, u"SetIntensity", SetIntensity)
    DISP_METHOD(8, u"GetSize", GetSize)
    DISP_METHOD(9, u"SetSize", SetSize)
    DISP_PROPGET(10, u"PointType", get_PointType)
    DISP_PROPPUT(10, u"PointType", put_PointType)
    DISP_PROPGET(11, u"ChannelNumber", get_ChannelNumber)
    DISP_PROPPUT(11, u"ChannelNumber", put_ChannelNumber)
    DISP_METHOD(12, u"GetPointInfoBytes", GetPointInfoBytes)
    DISP_METHOD(13, u"GetEALP", GetEALP)
    DISP_METHOD(14, u"GetTime", GetTime)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerLineKeskD>* _GetDispatchEntries(DIScannerLineRealTime*) {
    static const platform::DispatchEntry<CCoMScannerLineKeskD> entries[] = {
        DISP_PROPGET(1, u"RealTimeData", get_RealTimeData)
        DISP_PROPPUT(1, u"RealTimeData", put_RealTimeData)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerLineKeskD>* _GetDispatchEntries(DITriggerNumber*) {
    static const platform::DispatchEntry<CCoMScannerLineKeskD> entries[] = {
        DISP_PROPGET(1, u"TriggerNumber", get_TriggerNumber)
        DISP_PROPPUT(1, u"TriggerNumber", put_TriggerNumber)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerLineKeskD>* _GetDispatchEntries(DITemperature*) {
    static const platform::DispatchEntry<CCoMScannerLineKeskD> entries[] = {
        DISP_METHOD(1, u"GetTemperature", GetTemperature)
        DISP_METHOD(2, u"SetTemperature", SetTemperature)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerLineKeskD>* _GetDispatchEntries(DIFrequency*) {
    static const platform::DispatchEntry<CCoMScannerLineKeskD> entries[] = {
        DISP_METHOD(1, u"GetFrequency", GetFrequency)
        DISP_METHOD(2, u"SetFrequency", SetFrequency)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerLineKeskD>* _GetDispatchEntries(DIScannerLineTransfer*) {
    static const platform::DispatchEntry<CCoMScannerLineKeskD> entries[] = {
        DISP_METHOD(1, u"_GetScanStripe", _GetScanStripe)
        END_DISPATCH_MAP()

  CCoMScannerLineKeskD();

  HRESULT put_FrameNumber(LONG frame) override;
  HRESULT get_FrameNumber(LONG* frame) override;
  // 3 doubles per point (its coordinates, point after point).
  HRESULT GetPointData(VARIANT* points) override;
  HRESULT GetQuality(VARIANT* quality) override;
  HRESULT GetIntensity(VARIANT* intensity) override;
  HRESULT GetSize(LONG* size) override;
  // The line is read-only: these four always fail with E_FAIL.
  HRESULT SetPointData(VARIANT) override { return E_FAIL; }
  HRESULT SetQuality(VARIANT) override { return E_FAIL; }
  HRESULT SetIntensity(VARIANT) override { return E_FAIL; }
  HRESULT SetSize(LONG) override { return E_FAIL; }
  // 0 or 1 only (else E_FAIL), stored inverted; a stored value other than 0 or 1 leaves the out
  // value as it was.
  HRESULT put_PointType(LONG type) override;
  HRESULT get_PointType(LONG* type) override;
  HRESULT put_ChannelNumber(LONG channel) override;
  HRESULT get_ChannelNumber(LONG* channel) override;
  HRESULT GetPointInfoBytes(VARIANT* info) override;
  HRESULT GetEALP(VARIANT* values) override;
  // The capture times, truncated to integers.
  HRESULT GetTime(VARIANT* times) override;

  // True only for VARIANT_TRUE.
  HRESULT put_RealTimeData(VARIANT_BOOL realTime) override;
  HRESULT get_RealTimeData(VARIANT_BOOL* realTime) override;
  HRESULT put_TriggerNumber(LONG trigger) override;
  HRESULT get_TriggerNumber(LONG* trigger) override;
  HRESULT GetTemperature(double* temperature) override;
  HRESULT SetTemperature(double temperature) override;
  HRESULT GetFrequency(double* frequency) override;
  HRESULT SetFrequency(double frequency) override;
  HRESULT _GetScanStripe(VARIANT* stripe) override;

  // Takes ownership of stripe (the current one is deleted); false for null.
  bool SetScanStripe(MScanStripe2D* stripe);
  // The line keeps ownership.
  MScanStripe2D* GetScanStripe();

 private:
  template <class T, class Fill>
  HRESULT GetArray(VARIANT* out, VARTYPE vt, int perPoint, Fill fill);

  LineStripePtr m_stripe;  // given back to the driver's pool with the line
  bool m_realTimeData = false;
};
