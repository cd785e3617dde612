// CCoMCapturedData: the scan lines one capture run accepted, kept per channel (0 to 2) in
// arrival order, read one at a time by the run's client, oldest frame first across the
// channels or from one channel, with waits and events. A channel with a fixed size keeps only
// its newest lines; a channel without one keeps at most the service setting
// "MaxBufferedScanLines" (key Scanner Service, read at creation), dropping its oldest line with
// a warning in the service log; the lines so dropped are counted, and each channel's count goes
// to the service log when the object goes. Free-threaded; one lock guards the channels; events are fired
// by the object's notification thread, never under the lock.
#pragma once

#include <atomic>
#include <mutex>

#include "framework/core/mringqueue.h"
#include "framework/core/mthreadsafefifo.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/postthread.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMCapturedData
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMCapturedData, &CLSID_CoMCapturedData>,
      public IDispatchImpl<CCoMCapturedData, DICapturedData2>,
      public IDispatchImpl<CCoMCapturedData, DICapturedDataWait>,
      public IConnectionPointContainerImpl<CCoMCapturedData>,
      public IConnectionPointImpl<CCoMCapturedData, &DIID__DCoMCapturedDataEvents> {
 public:
  static constexpr int kChannels = 3;
  static constexpr LONG kDefaultMaxBufferedLines = 1000000;

  CCoMCapturedData();
  ~CCoMCapturedData();

  BEGIN_COM_MAP(CCoMCapturedData)
    COM_INTERFACE_ENTRY(DICapturedData2)
    COM_INTERFACE_ENTRY(DICoMCapturedData)
    COM_INTERFACE_ENTRY(DICapturedDataWait)
    COM_INTERFACE_ENTRY2(IDispatch, DICapturedData2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMCapturedData)
    CONNECTION_POINT_ENTRY(DIID__DCoMCapturedDataEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMCapturedData, DICapturedData2)
    DISP_METHOD_RETVAL(1, u"NumLinesAdded", NumLinesAdded)
    DISP_METHOD(2, u"AddScanLine", AddScanLine)
    DISP_METHOD(4, u"SetFixedSize", SetFixedSize)
    DISP_METHOD_RETVAL(6, u"NumLinesAddedForChannel", NumLinesAddedForChannel)
    DISP_METHOD(8, u"SetFixedSizeChannel", SetFixedSizeChannel)
    DISP_METHOD(9, u"SetFixedSizeAllChannels", SetFixedSizeAllChannels)
  END_DISPATCH_MAP()
  // The table of the second dual interface (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMCapturedData>* _GetDispatchEntries(DICapturedDataWait*) {
    static const platform::DispatchEntry<CCoMCapturedData> entries[] = {
        END_DISPATCH_MAP()

  // DICoMCapturedData
  HRESULT NumLinesAdded(LONG* count) override;
  // Stores the line on its channel (channel 0 when it has none) and queues its frame number
  // for OnNewScanLine; the result of the last OnNewScanLine delivery (S_OK before the first),
  // the line stored whatever it is.
  HRESULT AddScanLine(IUnknown* line) override;
  HRESULT GetScanLine(IUnknown** line, LONG* index) override;
  HRESULT SetFixedSize(LONG size) override;
  HRESULT GetScanLineSerialized(VARIANT* stripe, LONG* index) override;
  // DICapturedData2
  HRESULT NumLinesAddedForChannel(LONG channel, LONG* count) override;
  HRESULT GetScanLineFromChannel(LONG channel, IUnknown** line, LONG* index) override;
  HRESULT SetFixedSizeChannel(LONG channel, LONG size) override;
  HRESULT SetFixedSizeAllChannels(LONG size) override;
  // DICapturedDataWait
  HRESULT WaitForScanLine(ULONG timeout, IUnknown** line, LONG* index) override;
  HRESULT WaitForScanLineFromChannel(ULONG timeout, LONG channel, IUnknown** line,
                                     LONG* index) override;
  HRESULT WaitForScanLineSerialized(ULONG timeout, VARIANT* stripe, LONG* index) override;

  // The number of lines buffered on channel (0 outside 0 to 2).
  LONG GetNumBuffered(LONG channel);
  // The number of lines that "MaxBufferedScanLines" has dropped from channel (0 outside 0 to 2).
  LONG GetNumDropped(LONG channel);

 private:
  struct Channel {
    MRingQueue<CComPtr<DICoMScannerLine>> lines;  // its slots are reused
    LONG fixedSize = -1;
    LONG added = 0;
    bool dropped = false;  // the bound has dropped a line since the last fixed size
    LONG droppedByBound = 0;  // every line the bound has dropped
    HANDLE available = nullptr;  // manual reset: set while lines are buffered
  };

  static bool IsChannel(LONG channel) { return channel >= 0 && channel < kChannels; }
  // Under the lock: drops the oldest lines while more than keep remain.
  void Trim(Channel& channel, LONG keep);
  // Under the lock: resets the channel's event when it holds no line.
  static void ResetWhenEmpty(Channel& channel);
  // Under the lock: takes the oldest line of the channel out.
  void Take(Channel& channel, IUnknown** line, LONG* index);
  void ApplyFixedSize(Channel& channel, LONG size);
  void OnNotification(DWORD index);

  Channel m_channels[kChannels];
  const LONG m_maxBufferedLines;  // the bound of a channel without a fixed size
  HANDLE m_bufferFull;  // auto reset
  std::mutex m_queueOrder;  // frames are queued in the order their lines were stored
  MThreadSafeFifo<LONG> m_frames;
  std::atomic<HRESULT> m_hrLastDelivery{S_OK};  // what the last OnNewScanLine sink answered
  PostThread m_notificationThread;
};
