// CCoMScannerImageKeskD: the second, simpler scanner image class of the driver, registered for
// outside clients and created by no part of the system. It keeps an image record of its own:
// the pixels, row by row, then one status byte per row (1 after the storage set-up; a row into
// which a format 0 chunk was copied loses bit 0, and the chunk header's top bits set bits 2
// and 1 once a chunk was taken on a row other than the first), with the frame's counters and
// window. Free-threaded: every data access but the size getters holds the object's lock.
// Results are plain HRESULTs without error information.
#pragma once

#include <mutex>
#include <vector>

#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kScannerImageKeskDRegistration;

class CCoMScannerImageKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCoMScannerImageKeskD, &CLSID_CoMScannerImageKeskD>,
                              public IDispatchImpl<CCoMScannerImageKeskD, DICoMScannerImageKeskD>,
                              public IDispatchImpl<CCoMScannerImageKeskD, DITriggerNumber>,
                              public IScannerImageInternal2 {
 public:
  BEGIN_COM_MAP(CCoMScannerImageKeskD)
    COM_INTERFACE_ENTRY(DICoMScannerImageKeskD)
    COM_INTERFACE_ENTRY_IID(IID_DICoMScannerImage, DICoMScannerImageKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMScannerImageKeskD)
    COM_INTERFACE_ENTRY(DITriggerNumber)
    COM_INTERFACE_ENTRY(IScannerImageInternal)
    COM_INTERFACE_ENTRY(IScannerImageInternal2)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kScannerImageKeskDRegistration)

  BEGIN_DISPATCH_MAP(CCoMScannerImageKeskD, DICoMScannerImageKeskD)
    DISP_METHOD(1, u"GetNumRows", GetNumRows)
    DISP_METHOD(2, u"GetNumColumns", GetNumColumns)
    DISP_METHOD(3, u"GetRow", GetRow)
    DISP_METHOD(4, u"GetColumn", GetColumn)
    DISP_METHOD(5, u"GetRawData", GetRawData)
    DISP_METHOD(6, u"SetRawData", SetRawData)
    DISP_METHOD(7, u"SetFrameNumber", SetFrameNumber)
    DISP_METHOD(8, u"GetFrameNumber", GetFrameNumber)
    DISP_METHOD(10, u"SetDimensions", SetDimensions)
    DISP_METHOD(11, u"GetTimestamp", GetTimestamp)
    DISP_METHOD(12, u"GetTriggerCount", GetTriggerCount)
    DISP_METHOD(13, u"GetImageMarker", GetImageMarker)
    DISP_METHOD(14, u"GetImageCounter", GetImageCounter)
    DISP_METHOD(15, u"GetSize", GetSize)
    DISP_METHOD(16, u"GetOrigin", GetOrigin)
    DISP_METHOD(17, u"GetStatus", GetStatus)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMScannerImageKeskD>* _GetDispatchEntries(DITriggerNumber*) {
    static const platform::DispatchEntry<CCoMScannerImageKeskD> entries[] = {
        DISP_PROPPUT(1, u"TriggerNumber", put_TriggerNumber)
        DISP_PROPGET(1, u"TriggerNumber", get_TriggerNumber)
        END_DISPATCH_MAP()

  // DICoMScannerImage. GetRow and GetColumn: E_INVALIDARG outside the image; GetRow and
  // GetRawData E_FAIL for an empty image. SetRawData is not supported.
  HRESULT GetNumRows(LONG* rows) override;
  HRESULT GetNumColumns(LONG* columns) override;
  HRESULT GetRow(LONG row, VARIANT* data) override;
  HRESULT GetColumn(LONG column, VARIANT* data) override;
  HRESULT GetRawData(VARIANT* data) override;
  HRESULT SetRawData(VARIANT) override { return E_NOTIMPL; }
  HRESULT SetFrameNumber(LONG frameNumber) override;
  HRESULT GetFrameNumber(LONG* frameNumber) override;
  // (maxX − minX) × (maxZ − minZ) pixels at origin (minX, minZ); E_INVALIDARG for an inverted
  // range.
  HRESULT SetDimensions(LONG minX, LONG maxX, LONG minZ, LONG maxZ) override;
  // DICoMScannerImageKeskD
  HRESULT GetTimestamp(ULONG* timestamp) override;
  HRESULT GetTriggerCount(LONG* trigger) override;
  HRESULT GetImageMarker(ULONG* marker) override;
  HRESULT GetImageCounter(ULONG* counter) override;
  HRESULT GetSize(LONG* width, LONG* height) override;
  HRESULT GetOrigin(LONG* x, LONG* y) override;
  // VARIANT_TRUE while the width or the height is not 0.
  HRESULT GetStatus(VARIANT_BOOL* hasImage) override;
  // DITriggerNumber
  HRESULT put_TriggerNumber(LONG trigger) override;
  HRESULT get_TriggerNumber(LONG* trigger) override;

  // IScannerImageInternal2. _InitStorage grows the storage (never shrinks it) and always
  // succeeds; the decoders fill with 0 and answer M_IMGG_DECOMPRESS for a block they refuse,
  // leaving an empty image; there is no black level (E_NOTIMPL) and no mirroring.
  HRESULT _InitStorage(LONG width, LONG height) override;
  HRESULT _GetImageDataPtr(BYTE** pixels) override;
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
  HRESULT _GetBlackLevel(BYTE*) override { return E_NOTIMPL; }
  HRESULT _SetBlackLevel(BYTE) override { return E_NOTIMPL; }
  HRESULT _SetDataFromImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                            USHORT y2) override;
  HRESULT _SetImageType(ULONG type) override;
  HRESULT _GetImageType(ULONG* type) override;
  HRESULT _GetImageMirror(VARIANT_BOOL* horizontal, VARIANT_BOOL* vertical) override;

  // The status byte of a row (for the tests).
  BYTE GetRowStatus(LONG row);

 private:
  void SetUpStorage(LONG width, LONG height);
  HRESULT Decode(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2, USHORT y2, bool anyFormat);
  template <class T>
  HRESULT Get(T* out, const T& value);

  std::mutex m_lock;
  std::vector<BYTE> m_storage;  // width × height pixels, then height status bytes
  LONG m_width = 0, m_height = 0;
  LONG m_originX = 0, m_originY = 0;
  LONG m_imageNumber = 0;
  ULONG m_timestamp = 0;
  LONG m_triggerCount = 0;
  ULONG m_imageMarker = 0;
  ULONG m_imageCounter = 0;
  LONG m_channel = 0;
  ULONG m_imageType = 0;
};
