// CCoMCapturedImageData: the scan images one image capture run accepted, kept per channel
// (0 to 2) in arrival order and read by the run's client, oldest frame first across the
// channels or from one channel. A channel with a fixed size keeps only its newest images (the
// default keeps one). Each added image is announced by OnNewScanImage and, when its channel
// is then full, OnBufferFull, on the adding thread in the order of addition but outside the
// buffer's lock, so a handler may read the buffer. Free-threaded.
#pragma once

#include <deque>
#include <mutex>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMCapturedImageData
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCapturedImageData, &CLSID_CoMCapturedImageData>,
      public IDispatchImpl<CCoMCapturedImageData, DICoMCapturedImageData>,
      public IDispatchImpl<CCoMCapturedImageData, DIDataFIFO>,
      public IConnectionPointContainerImpl<CCoMCapturedImageData>,
      public IConnectionPointImpl<CCoMCapturedImageData, &DIID__DICoMCapturedImageDataEvents> {
 public:
  static constexpr int kChannels = 3;

  BEGIN_COM_MAP(CCoMCapturedImageData)
    COM_INTERFACE_ENTRY(DICoMCapturedImageData)
    COM_INTERFACE_ENTRY(DIDataFIFO)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMCapturedImageData)
    CONNECTION_POINT_ENTRY(DIID__DICoMCapturedImageDataEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMCapturedImageData, DICoMCapturedImageData)
    DISP_METHOD_RETVAL(2, u"NumImagesAdded", NumImagesAdded)
    DISP_METHOD(4, u"SetFixedSize", SetFixedSize)
    DISP_METHOD_RETVAL(5, u"NumImagesAddedForChannel", NumImagesAddedForChannel)
    DISP_METHOD(7, u"SetFixedSizeChannel", SetFixedSizeChannel)
    DISP_METHOD(8, u"SetFixedSizeAllChannels", SetFixedSizeAllChannels)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMCapturedImageData>* _GetDispatchEntries(DIDataFIFO*) {
    static const platform::DispatchEntry<CCoMCapturedImageData> entries[] = {
        DISP_METHOD(1, u"PutElement", PutElement)
        DISP_METHOD_RETVAL(3, u"NumElements", NumElements)
        DISP_METHOD(4, u"SetElementsFixedSize", SetElementsFixedSize)
        END_DISPATCH_MAP()

  // DICoMCapturedImageData
  HRESULT AddImage(DICoMScannerImage* image) override;
  HRESULT NumImagesAdded(LONG* count) override;
  HRESULT GetScanImage(DICoMScannerImage** image, LONG* index) override;
  HRESULT SetFixedSize(LONG size) override;
  HRESULT NumImagesAddedForChannel(LONG channel, LONG* count) override;
  HRESULT GetScanImageFromChannel(LONG channel, DICoMScannerImage** image, LONG* index) override;
  HRESULT SetFixedSizeChannel(LONG channel, LONG size) override;
  HRESULT SetFixedSizeAllChannels(LONG size) override;
  // DIDataFIFO
  HRESULT PutElement(IUnknown* element) override;
  HRESULT GetElement(IUnknown** element, LONG* index) override;
  HRESULT NumElements(LONG* count) override;
  HRESULT SetElementsFixedSize(LONG size) override;

 private:
  struct Channel {
    LONG fixedSize = 1;
    LONG added = 0;
    std::deque<CComPtr<DICoMScannerImage>> images;
  };

  static bool ValidChannel(LONG channel) { return channel >= 0 && channel < kChannels; }
  // Under m_lock.
  void Resize(Channel& channel, LONG size);
  void TakeOldest(Channel& channel, DICoMScannerImage** image, LONG* index);

  std::mutex m_lock;    // the channels
  std::mutex m_firing;  // keeps the events of the adding threads in the order of addition
  Channel m_channels[kChannels];
};
