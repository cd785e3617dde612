// Doubles for the capture tests: scan lines with a frame, channel, point type and real-time
// flag, a registered run that records the lines offered to it and can answer as a client that
// has gone, a client's lifetick, and the service log's text.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/objectroot.h"
#include "platform/testing/stubs.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/runclient.h"
#include "scanserver/interfaces/scannerservice.h"

// The service log's text so far.
std::string ServiceLogText();

// A client's lifetick, which names the client to the service; it always answers.
class FakeClient : public CComObjectRootEx<CComMultiThreadModel>, public ILifetick {
 public:
  BEGIN_COM_MAP(FakeClient)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, ILifetick)
  END_COM_MAP()

  static CComPtr<ILifetick> Make();
  HRESULT Lifetick() override { return S_OK; }
};

class FakeLine : public CComObjectRootEx<CComMultiThreadModel>,
                 public IDispatchImpl<FakeLine, DIScannerLine2>,
                 public IDispatchImpl<FakeLine, DIScannerLineRealTime> {
 public:
  BEGIN_COM_MAP(FakeLine)
    COM_INTERFACE_ENTRY(DIScannerLine2)
    COM_INTERFACE_ENTRY(DICoMScannerLine)
    COM_INTERFACE_ENTRY(DIScannerLineRealTime)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerLine2)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeLine, DIScannerLine2)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<FakeLine>* _GetDispatchEntries(DIScannerLineRealTime*) {
    static const platform::DispatchEntry<FakeLine> entries[] = {
        END_DISPATCH_MAP()

  static CComPtr<DICoMScannerLine> Make(LONG frame, LONG channel = 0, LONG pointType = 1,
                                        bool realTime = true,
                                        std::vector<double> intensities = {},
                                        std::vector<double> points = {});
  HRESULT put_RealTimeData(VARIANT_BOOL realTime) override;
  HRESULT get_RealTimeData(VARIANT_BOOL* realTime) override;

  HRESULT put_FrameNumber(LONG frame) override;
  HRESULT get_FrameNumber(LONG* frame) override;
  // The points (x, y, z each) as an array of doubles.
  HRESULT GetPointData(VARIANT* points) override;
  HRESULT SetPointData(VARIANT) override { return stubs::Unexpected(__func__); }
  HRESULT GetQuality(VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetQuality(VARIANT) override { return stubs::Unexpected(__func__); }
  // The intensities as an array of doubles.
  HRESULT GetIntensity(VARIANT* intensity) override;
  HRESULT SetIntensity(VARIANT) override { return stubs::Unexpected(__func__); }
  HRESULT GetSize(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT SetSize(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT put_PointType(LONG type) override;
  HRESULT get_PointType(LONG* type) override;
  HRESULT put_ChannelNumber(LONG channel) override;
  HRESULT get_ChannelNumber(LONG* channel) override;
  HRESULT GetPointInfoBytes(VARIANT*) override { return stubs::Unexpected(__func__); }

 private:
  LONG m_frame = 0;
  LONG m_channel = 0;
  LONG m_pointType = 1;
  VARIANT_BOOL m_realTime = VARIANT_TRUE;
  std::vector<double> m_intensities;
  std::vector<double> m_points;
};

// A registered run: DICoMCaptureRun, DICaptureSettings2 and DICaptureStoreElement, and the
// client it names (client).
class FakeRun : public CComObjectRootEx<CComMultiThreadModel>,
                public IDispatchImpl<FakeRun, DICoMCaptureRun>,
                public IDispatchImpl<FakeRun, DICaptureSettings2>,
                public IDispatchImpl<FakeRun, DICaptureStoreElement>,
                public IRunClient {
 public:
  BEGIN_COM_MAP(FakeRun)
    COM_INTERFACE_ENTRY(DICoMCaptureRun)
    COM_INTERFACE_ENTRY(DICaptureSettings2)
    COM_INTERFACE_ENTRY(DICaptureSettings)
    COM_INTERFACE_ENTRY(DICaptureStoreElement)
    COM_INTERFACE_ENTRY(IRunClient)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMCaptureRun)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeRun, DICoMCaptureRun)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<FakeRun>* _GetDispatchEntries(DICaptureSettings2*) {
    static const platform::DispatchEntry<FakeRun> entries[] = {
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<FakeRun>* _GetDispatchEntries(DICaptureStoreElement*) {
    static const platform::DispatchEntry<FakeRun> entries[] = {
        END_DISPATCH_MAP()

  static CComObject<FakeRun>* Make(LONG pointType, CComPtr<DICoMCaptureRun>& holder);

  // DICoMCaptureRun
  HRESULT GetCapturedData(DICoMCapturedData**) override { return stubs::Unexpected(__func__); }
  HRESULT EnterScannerControl(DICoMScannerControl*) override { return stubs::Unexpected(__func__); }
  HRESULT LeaveScannerControl() override { return stubs::Unexpected(__func__); }
  HRESULT IsReady(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT Start(DICookie**) override { return stubs::Unexpected(__func__); }
  HRESULT Stop(DICookie*) override { return stubs::Unexpected(__func__); }
  HRESULT IsRunning(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  // DICaptureSettings
  HRESULT put_NumScanLines(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_NumScanLines(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_Mode(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_Mode(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_TriggerMode(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_TriggerMode(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_TriggerFrequency(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_TriggerFrequency(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_StartFrame(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_StartFrame(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT put_EndFrame(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_EndFrame(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT IsFrameValid(LONG, LONG, VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT IncrementNumScanLines(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT EndWithCurrentFrame(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT IsCriticalScan(VARIANT_BOOL* critical) override;
  HRESULT put_PointType(LONG type) override;
  HRESULT get_PointType(LONG* type) override;
  // DICaptureSettings2
  HRESULT put_NumScanLinesForChannel(LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT get_NumScanLinesForChannel(LONG, LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT SetNumScanLinesForAllChannels(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT IncrementNumScanLinesForChannel(LONG, LONG) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT IncrementNumScanLinesForAllChannels(LONG) override { return stubs::Unexpected(__func__); }
  HRESULT ForceStop(LONG pos) override;
  // DICaptureStoreElement: records the frame; the result set by AnswerWith.
  HRESULT NewScanline(DICoMScannerLine* line) override;
  // IRunClient
  HRESULT GetClientLifetick(ILifetick** lifetick) override;

  void AnswerWith(HRESULT hr) { m_answer = hr; }
  std::vector<LONG> Frames();
  std::vector<LONG> ForcedStops();

  CComPtr<ILifetick> client;  // none: the run names no client

 private:
  std::mutex m_mutex;
  std::vector<LONG> m_frames;
  std::vector<LONG> m_forced;
  std::atomic<HRESULT> m_answer{S_OK};
  LONG m_pointType = 1;
};

// A scan image with a frame number and a channel (-1: its channel cannot be read).
class FakeImage : public CComObjectRootEx<CComMultiThreadModel>,
                  public IDispatchImpl<FakeImage, DIScannerImage2> {
 public:
  BEGIN_COM_MAP(FakeImage)
    COM_INTERFACE_ENTRY(DIScannerImage2)
    COM_INTERFACE_ENTRY(DICoMScannerImage)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerImage2)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeImage, DIScannerImage2)
  END_DISPATCH_MAP()

  static CComPtr<DICoMScannerImage> Make(LONG frame, LONG channel = 0);

  HRESULT GetNumRows(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetNumColumns(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetRow(LONG, VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetColumn(LONG, VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetRawData(VARIANT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetRawData(VARIANT) override { return stubs::Unexpected(__func__); }
  HRESULT SetFrameNumber(LONG frame) override {
    m_frame = frame;
    return S_OK;
  }
  HRESULT GetFrameNumber(LONG* frame) override {
    *frame = m_frame;
    return S_OK;
  }
  HRESULT SetDimensions(LONG, LONG, LONG, LONG) override { return stubs::Unexpected(__func__); }
  HRESULT put_ChannelNumber(LONG channel) override {
    m_channel = channel;
    return S_OK;
  }
  HRESULT get_ChannelNumber(LONG* channel) override {
    *channel = m_channel;
    return m_channel < 0 ? E_FAIL : S_OK;
  }

 private:
  LONG m_frame = 0;
  LONG m_channel = 0;
};

// An event sink that records each event (dispid and its VT_I4 arguments in natural order)
// and can fail every call as a client that has gone.
class FakeSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(FakeSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCapturedDataEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCaptureRunEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCaptureRunEvents2, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCaptureStoreEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DICoMCapturedImageDataEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DICoMCaptureImageRunEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DICoMCaptureImageStoreEvents, IDispatch)
  END_COM_MAP()

  struct Event {
    DISPID dispid;
    std::vector<LONG> args;
    bool operator==(const Event&) const = default;
  };

  static CComObject<FakeSink>* Make(CComPtr<IDispatch>& holder);

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  void FailWith(HRESULT hr) { m_failure = hr; }
  // The value (VT_I4) each later call places in its result; 0 at first.
  void AnswerWith(LONG value) { m_answer = value; }
  std::vector<Event> Events();
  // Waits (bounded) for n events.
  bool WaitForEvents(size_t n);

 private:
  std::mutex m_mutex;
  std::vector<Event> m_events;
  std::atomic<HRESULT> m_failure{S_OK};
  std::atomic<LONG> m_answer{0};
};

// A sink that, on every event, calls back into the event's source from another thread and
// waits for that call, at most 10 s: a firing that holds a lock the call takes makes it late.
class CallingBackSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CallingBackSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCapturedDataEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCaptureRunEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCaptureRunEvents2, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DCoMCaptureStoreEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DICoMCapturedImageDataEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DICoMCaptureImageRunEvents, IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__DICoMCaptureImageStoreEvents, IDispatch)
  END_COM_MAP()

  static CComObject<CallingBackSink>* Make(CComPtr<IDispatch>& holder, std::function<void()> call);
  // Waits for the calls still under way (a late one ends once the firing lets go).
  void FinalRelease();

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // The events whose call came back in time, and those whose call was late.
  size_t InTime();
  size_t Late();
  // Waits (bounded) until n events have been handled, in time or late.
  bool WaitForEvents(size_t n);

 private:
  std::function<void()> m_call;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::future<void>> m_pending;
  size_t m_inTime = 0;
  size_t m_late = 0;
};

// The frame counter: the next real-time value is the current one plus one, or a failure.
class FakeFrameCounter : public CComObjectRootEx<CComMultiThreadModel>,
                         public IDispatchImpl<FakeFrameCounter, DIFrameCounter> {
 public:
  BEGIN_COM_MAP(FakeFrameCounter)
    COM_INTERFACE_ENTRY(DIFrameCounter)
    COM_INTERFACE_ENTRY2(IDispatch, DIFrameCounter)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeFrameCounter, DIFrameCounter)
  END_DISPATCH_MAP()

  // Not used by the runs.
  HRESULT Reset() override { return S_OK; }
  HRESULT WaitForNextValue(LONG*) override { return S_OK; }
  HRESULT GetCurrentValue(LONG* frame) override;
  HRESULT WaitForNextRTValue(LONG* frame) override;

  std::atomic<LONG> current{99};
  std::atomic<bool> silent{false};  // no frames: the wait times out
};

// The scanner module as a run sees it: the source of the capture-stopped event.
class FakeModule : public CComObjectRootEx<CComMultiThreadModel>,
                   public IConnectionPointContainerImpl<FakeModule>,
                   public IConnectionPointImpl<FakeModule, &DIID__DImageCaptureEvents> {
 public:
  BEGIN_COM_MAP(FakeModule)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeModule)
    CONNECTION_POINT_ENTRY(DIID__DImageCaptureEvents)
  END_CONNECTION_POINT_MAP()

  size_t NumSinks() { return Sinks().size(); }
  void FireCaptureStopped() { FireDispatch(1, {}); }
};

// The scanner control object: the store, the frame counter, the module, the holds on the
// acquisition (RefReady2 numbers them; ReleaseReady2 refuses a number not held) and the client
// it names (client).
class FakeScannerControl : public CComObjectRootEx<CComMultiThreadModel>,
                           public IDispatchImpl<FakeScannerControl, DICoMScannerControl2>,
                           public IDispatchImpl<FakeScannerControl, DIScannerControlD>,
                           public IRunClient {
 public:
  BEGIN_COM_MAP(FakeScannerControl)
    COM_INTERFACE_ENTRY(DICoMScannerControl2)
    COM_INTERFACE_ENTRY(DICoMScannerControl)
    COM_INTERFACE_ENTRY(DIScannerControlD)
    COM_INTERFACE_ENTRY(IRunClient)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMScannerControl2)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeScannerControl, DICoMScannerControl2)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<FakeScannerControl>* _GetDispatchEntries(
      DIScannerControlD*) {
    static const platform::DispatchEntry<FakeScannerControl> entries[] = {
        END_DISPATCH_MAP()

  static CComObject<FakeScannerControl>* Make(CComPtr<DICoMScannerControl>& holder);

  HRESULT GetFrameGrabber(DIFrameGrabber** frameGrabber) override;
  HRESULT GetLaser(DILaser** laser) override;
  HRESULT GetPowerSwitch(DISwitch**) override { return stubs::Unexpected(__func__); }
  HRESULT GetCaptureStore(DICoMCaptureStore** store) override;
  HRESULT GetFrameCounter(DIFrameCounter** counter) override;
  HRESULT RefReady() override { return stubs::Unexpected(__func__); }
  HRESULT ReleaseReady() override { return stubs::Unexpected(__func__); }
  HRESULT GetImageListCount(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetVideoSwitch(DISwitch**) override { return stubs::Unexpected(__func__); }
  HRESULT GetNumEnteredCaptureRun(LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFOVCalibration(DICoMFOVCalibration** calibration) override;
  HRESULT GetCaptureImageStore(DICoMCaptureImageStore** store) override;
  HRESULT RefReady2(LONG* start) override;
  HRESULT ReleaseReady2(LONG start) override;
  HRESULT GetScannerModule(IUnknown** module) override;
  HRESULT GetTriggerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetClientLifetick(ILifetick** lifetick) override;

  LONG Holds();
  LONG Releases();

  CComPtr<DICoMCaptureStore> store;
  CComPtr<DICoMCaptureImageStore> imageStore;
  CComPtr<DILaser> laser;                    // none: E_NOTIMPL
  CComPtr<DIFrameGrabber> frameGrabber;      // none: E_NOTIMPL
  CComPtr<DICoMFOVCalibration> calibration;  // none: E_NOTIMPL
  FakeFrameCounter* counter = nullptr;
  CComPtr<DIFrameCounter> counterHolder;
  FakeModule* module = nullptr;
  CComPtr<IUnknown> moduleHolder;
  CComPtr<ILifetick> client;  // none: the control names no client

 private:
  std::mutex m_mutex;
  LONG m_holds = 0;
  LONG m_releases = 0;
};
