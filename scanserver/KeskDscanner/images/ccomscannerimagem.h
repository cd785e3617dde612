// CCoMScannerImageM: the COM wrapper of one sensor image, pooled by the image buffer, filled by
// the sensor device object from a hardware image block and handed to the capture image store,
// where clients read its pixels, counters and per-row values or a run-length compressed copy.
// Free-threaded: the dispatch getters and setters hold the object's lock; the internal block
// decoding does not, being called by the one thread that fills the image before handing it on.
// Results are plain HRESULTs without error information.
#pragma once

#include <memory>

#include "framework/scandata/mscanimageex.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/acquisition/mimagecompressorrle.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

extern const platform::ClassRegistration kScannerImageMRegistration;

class CCoMScannerImageM : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CCoMScannerImageM, &CLSID_CoMScannerImageM>,
                          public IDispatchImpl<CCoMScannerImageM, DIScannerImage3>,
                          public IDispatchImpl<CCoMScannerImageM, DIImageRunLengthCompression>,
                          public IDispatchImpl<CCoMScannerImageM, DIImageEdit>,
                          public IDispatchImpl<CCoMScannerImageM, DITriggerNumber>,
                          public IDispatchImpl<CCoMScannerImageM, DITemperature>,
                          public IDispatchImpl<CCoMScannerImageM, DIFrequency>,
                          public IScannerImageInternal2,
                          public IScanImageAccess {
 public:
  BEGIN_COM_MAP(CCoMScannerImageM)
    COM_INTERFACE_ENTRY(DICoMScannerImage)
    COM_INTERFACE_ENTRY(DIScannerImage2)
    COM_INTERFACE_ENTRY(DIScannerImage3)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerImage3)
    COM_INTERFACE_ENTRY(DIImageRunLengthCompression)
    COM_INTERFACE_ENTRY(DIImageEdit)
    COM_INTERFACE_ENTRY(DITriggerNumber)
    COM_INTERFACE_ENTRY(DITemperature)
    COM_INTERFACE_ENTRY(DIFrequency)
    COM_INTERFACE_ENTRY(IScannerImageInternal)
    COM_INTERFACE_ENTRY(IScannerImageInternal2)
    COM_INTERFACE_ENTRY(IScanImageAccess)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kScannerImageMRegistration)

  BEGIN_DISPATCH_MAP(CCoMScannerImageM, DIScannerImage3)
    DISP_METHOD(1, u"GetNumRows", GetNumRows)
    DISP_METHOD(2, u"GetNumColumns", GetNumColumns)
    DISP_METHOD(3, u"GetRow", GetRow)
    DISP_METHOD(4, u"GetColumn", GetColumn)
    DISP_METHOD(5, u"GetRawData", GetRawData)
    DISP_METHOD(6, u"SetRawData", SetRawData)
    DISP_METHOD(7, u"SetFrameNumber", SetFrameNumber)
    DISP_METHOD(8, u"GetFrameNumber", GetFrameNumber)
    DISP_METHOD(10, u"SetDimensions", SetDimensions)
    DISP_PROPGET(11, u"ChannelNumber", get_ChannelNumber)
    DISP_PROPPUT(11, u"ChannelNumber", put_ChannelNumber)
    DISP_METHOD(12, u"GetEALP", GetEALP)
    DISP_METHOD(13, u"GetOrigin", GetOrigin)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerImageM>* _GetDispatchEntries(DIImageRunLengthCompression*) {
    static const platform::DispatchEntry<CCoMScannerImageM> entries[] = {
        DISP_METHOD(2, u"CreateRLECompressor", CreateRLECompressor)
        DISP_METHOD(3, u"RemoveRLECompressor", RemoveRLECompressor)
        DISP_METHOD(4, u"GetRLECompressedData", GetRLECompressedData)
        DISP_METHOD(5, u"EnableLossyCompression", EnableLossyCompression)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerImageM>* _GetDispatchEntries(DIImageEdit*) {
    static const platform::DispatchEntry<CCoMScannerImageM> entries[] = {
        DISP_METHOD(1, u"ClearRows", ClearRows)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerImageM>* _GetDispatchEntries(DITriggerNumber*) {
    static const platform::DispatchEntry<CCoMScannerImageM> entries[] = {
        DISP_PROPGET(1, u"TriggerNumber", get_TriggerNumber)
        DISP_PROPPUT(1, u"TriggerNumber", put_TriggerNumber)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerImageM>* _GetDispatchEntries(DITemperature*) {
    static const platform::DispatchEntry<CCoMScannerImageM> entries[] = {
        DISP_METHOD(1, u"GetTemperature", GetTemperature)
        DISP_METHOD(2, u"SetTemperature", SetTemperature)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerImageM>* _GetDispatchEntries(DIFrequency*) {
    static const platform::DispatchEntry<CCoMScannerImageM> entries[] = {
        DISP_METHOD(1, u"GetFrequency", GetFrequency)
        DISP_METHOD(2, u"SetFrequency", SetFrequency)
        END_DISPATCH_MAP()

  // DICoMScannerImage, DIScannerImage2, DIScannerImage3
  HRESULT GetNumRows(LONG* rows) override;
  HRESULT GetNumColumns(LONG* columns) override;
  HRESULT GetRow(LONG row, VARIANT* data) override;
  HRESULT GetColumn(LONG column, VARIANT* data) override;
  // All width x height pixel bytes as a VT_ARRAY of VT_UI1.
  HRESULT GetRawData(VARIANT* data) override;
  // Only a VT_ARRAY of VT_UI1 with at least width x height bytes; E_FAIL otherwise.
  HRESULT SetRawData(VARIANT data) override;
  HRESULT SetFrameNumber(LONG frameNumber) override;
  HRESULT GetFrameNumber(LONG* frameNumber) override;
  // Storage for (maxX - minX + 1) x (maxZ - minZ + 1); 0x80040402 for a reversed or negative
  // range, E_FAIL when the storage cannot be set up. The origin stays.
  HRESULT SetDimensions(LONG minX, LONG maxX, LONG minZ, LONG maxZ) override;
  HRESULT put_ChannelNumber(LONG channel) override;
  HRESULT get_ChannelNumber(LONG* channel) override;
  // One VT_I4 per row.
  HRESULT GetEALP(VARIANT* values) override;
  HRESULT GetOrigin(LONG* x, LONG* y) override;

  // DIImageRunLengthCompression
  HRESULT CreateRLECompressor() override;
  HRESULT RemoveRLECompressor() override;
  HRESULT GetRLECompressedData(VARIANT* data) override;
  // Identity, or the 13 levels of the lossy form.
  HRESULT EnableLossyCompression(VARIANT_BOOL enable) override;

  HRESULT ClearRows() override { return E_NOTIMPL; }

  HRESULT put_TriggerNumber(LONG trigger) override;
  HRESULT get_TriggerNumber(LONG* trigger) override;
  HRESULT GetTemperature(double* temperature) override;
  HRESULT SetTemperature(double temperature) override;
  HRESULT GetFrequency(double* frequency) override;
  HRESULT SetFrequency(double frequency) override;

  // IScannerImageInternal2
  HRESULT _InitStorage(LONG width, LONG height) override;
  HRESULT _GetImageDataPtr(BYTE** pixels) override;
  // Format 0 only, image type untouched; M_IMGG_DECOMPRESS when the block is refused.
  HRESULT _SetDataFromCompressedImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                                      USHORT y2) override;
  HRESULT _GetFrameNumber(LONG* frame) override;
  HRESULT _SetFrameNumber(LONG frame) override;
  HRESULT _GetTimestamp(ULONG* timestamp) override;
  HRESULT _SetTimestamp(ULONG timestamp) override;
  HRESULT _GetTriggerCount(LONG* trigger) override;
  HRESULT _SetTriggerCount(LONG trigger) override;
  HRESULT _GetImageMarker(ULONG* marker) override;
  HRESULT _SetImageMarker(ULONG marker) override;
  HRESULT _GetImageCounter(ULONG* counter) override;
  HRESULT _SetImageCounter(ULONG counter) override;
  HRESULT _GetOrigin(LONG* x, LONG* y) override;
  HRESULT _SetOrigin(LONG x, LONG y) override;
  HRESULT _GetOriginX(LONG* x) override;
  HRESULT _GetOriginY(LONG* y) override;
  HRESULT _GetSize(LONG* width, LONG* height) override;
  HRESULT _GetWidth(LONG* width) override;
  HRESULT _GetHeight(LONG* height) override;
  HRESULT _GetBlackLevel(BYTE* level) override;
  HRESULT _SetBlackLevel(BYTE level) override;
  // The block's format becomes the image type, then its decoder runs; M_IMGG_DECOMPRESS when
  // the block is refused.
  HRESULT _SetDataFromImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                            USHORT y2) override;
  HRESULT _SetImageType(ULONG type) override;
  HRESULT _GetImageType(ULONG* type) override;
  HRESULT _GetImageMirror(VARIANT_BOOL* horizontal, VARIANT_BOOL* vertical) override;

  // IScanImageAccess
  MScanImage* GetScanImage() override { return &m_scanImage; }

 private:
  MScanImageEx m_scanImage;
  std::unique_ptr<MImageCompressorRLE> m_compressor;
};
