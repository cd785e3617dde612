// A stand-in for the scanner service's capture run and its captured data, in process: the
// tests add serialised lines and fire the run's events, choose how the run answers the end of
// a capture, and make calls fail. Every call is counted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "scanserver/interfaces/scannerservice.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"

namespace pipelinetest {

// The binary form of a stripe, as the service hands lines out.
std::vector<BYTE> Serialise(const MScanStripe2D& stripe);

class FakeCapturedData : public CComObjectRootEx<CComMultiThreadModel>,
                         public DICoMCapturedData,
                         public DICapturedDataWait {
 public:
  BEGIN_COM_MAP(FakeCapturedData)
    COM_INTERFACE_ENTRY(DICoMCapturedData)
    COM_INTERFACE_ENTRY(DICapturedDataWait)
  END_COM_MAP()

  // One IUnknown for the several bases; CComObject supplies them.
  HRESULT QueryInterface(REFIID riid, void** object) override = 0;
  ULONG AddRef() override = 0;
  ULONG Release() override = 0;

  // A line of the given frame number and bytes (none: an announced line without an array).
  void Push(LONG frame, std::vector<BYTE> bytes, bool withArray = true);
  size_t Waiting();

  HRESULT NumLinesAdded(LONG* count) override;
  HRESULT AddScanLine(IUnknown* line) override;
  HRESULT GetScanLine(IUnknown** line, LONG* index) override;
  HRESULT SetFixedSize(LONG size) override;
  HRESULT GetScanLineSerialized(VARIANT* stripe, LONG* index) override;
  HRESULT WaitForScanLine(ULONG timeout, IUnknown** line, LONG* index) override;
  HRESULT WaitForScanLineFromChannel(ULONG timeout, LONG channel, IUnknown** line,
                                     LONG* index) override;
  HRESULT WaitForScanLineSerialized(ULONG timeout, VARIANT* stripe, LONG* index) override;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  std::atomic<HRESULT> readResult{S_OK};
  std::atomic<LONG> fixedSize{-1};
  std::atomic<int> reads{0};
  std::atomic<int> waits{0};

  // True on the thread while the service double makes a line: the benchmark's allocation count
  // leaves out what the service allocates.
  static bool InService();

 private:
  struct Line {
    LONG frame;
    std::vector<BYTE> bytes;
    bool withArray;
  };

  std::mutex m_mutex;
  std::condition_variable m_added;
  std::deque<Line> m_lines;
};

class FakeCaptureRun : public CComObjectRootEx<CComMultiThreadModel>,
                       public DICaptureRunD,
                       public DICaptureSettings,
                       public IConnectionPointContainerImpl<FakeCaptureRun>,
                       public IConnectionPointImpl<FakeCaptureRun, &DIID__DCoMCaptureRunEvents2> {
 public:
  // What the run does when its end is asked for: the scanner goes on and the first line after
  // the end frame is rejected; the run reports that it stopped; nothing happens.
  enum class End { Rejects, Stops, Silent };

  BEGIN_CONNECTION_POINT_MAP(FakeCaptureRun)
    CONNECTION_POINT_ENTRY(DIID__DCoMCaptureRunEvents2)
  END_CONNECTION_POINT_MAP()

  // A new run with its captured data, one reference for the caller.
  static CComPtr<FakeCaptureRun> Create();
  ~FakeCaptureRun();

  HRESULT QueryInterface(REFIID riid, void** object) override = 0;
  ULONG AddRef() override = 0;
  ULONG Release() override = 0;
  HRESULT _InternalQueryInterface(REFIID riid, void** object);
  IUnknown* GetUnknown() { return static_cast<DICaptureRunD*>(this); }
  DICaptureRunD* Run() { return this; }

  // A line of the stripe under the frame number, announced as accepted on channel 0.
  void AddLine(LONG frame, const MScanStripe2D& stripe);
  void AddLine(LONG frame, const std::vector<BYTE>& bytes);
  // Announces without adding anything.
  void FireAccepted(LONG frame);
  void FireRejected(LONG frame, LONG type);
  void FireStopped();
  // Lines the scanner still delivers after the end was asked for, before the run's answer.
  void SetTail(std::vector<std::pair<LONG, std::vector<BYTE>>> lines);

  HRESULT GetCapturedData(IUnknown** capturedData) override;
  HRESULT ReadyScanner() override;
  HRESULT FinishScanner() override;
  HRESULT IsReady(VARIANT_BOOL* ready) override;
  HRESULT Start(IUnknown** cookie) override;
  HRESULT Stop(IUnknown* cookie) override;
  HRESULT IsRunning(VARIANT_BOOL* running) override;

  HRESULT put_NumScanLines(LONG count) override;
  HRESULT get_NumScanLines(LONG* count) override;
  HRESULT put_Mode(LONG mode) override;
  HRESULT get_Mode(LONG* mode) override;
  HRESULT put_TriggerMode(LONG mode) override;
  HRESULT get_TriggerMode(LONG* mode) override;
  HRESULT put_TriggerFrequency(LONG frequency) override;
  HRESULT get_TriggerFrequency(LONG* frequency) override;
  HRESULT put_StartFrame(LONG frame) override;
  HRESULT get_StartFrame(LONG* frame) override;
  HRESULT put_EndFrame(LONG frame) override;
  HRESULT get_EndFrame(LONG* frame) override;
  HRESULT IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) override;
  HRESULT IncrementNumScanLines(LONG count) override;
  HRESULT EndWithCurrentFrame(LONG* frame) override;
  HRESULT IsCriticalScan(VARIANT_BOOL* critical) override;
  HRESULT put_PointType(LONG type) override;
  HRESULT get_PointType(LONG* type) override;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  CComPtr<FakeCapturedData> data;
  std::atomic<End> end{End::Rejects};
  std::atomic<bool> offersSettings{true};
  std::atomic<bool> offersEvents{true};
  std::atomic<HRESULT> startResult{S_OK};
  std::atomic<HRESULT> stopResult{S_OK};
  std::atomic<HRESULT> endResult{S_OK};
  std::atomic<HRESULT> capturedDataResult{S_OK};
  std::atomic<LONG> currentFrame{0};
  // The real-time mode, 2 as a new run of the service has it, and its value at ReadyScanner
  // (-1: not readied).
  std::atomic<LONG> mode{2};
  std::atomic<LONG> modeWhenReadied{-1};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  std::atomic<int> ends{0};
  std::atomic<int> finishes{0};
  std::atomic<bool> running{false};
  std::atomic<bool> wrongCookie{false};  // Stop was given another cookie than Start's

 private:
  void JoinTail();

  CComPtr<IUnknown> m_cookie;
  std::mutex m_tailMutex;
  std::vector<std::pair<LONG, std::vector<BYTE>>> m_tail;
  std::thread m_tailThread;
};

}  // namespace pipelinetest
