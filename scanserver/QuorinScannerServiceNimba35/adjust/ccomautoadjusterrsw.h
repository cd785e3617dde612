// The rolling-shutter auto-adjuster: the number of integration lines of the scanner's sensor
// that gives the most unsaturated points in the centre of a channel's laser line, found on the
// live scanner through a capture run of its own and left set on the sensor. A worker thread
// probes widths 1, 2, 3 and then bisects towards 45, judging each width by five lines; Run
// waits for its outcome. The laser intensity, the dynamic laser power control and the channel
// mode are put back on every way out; failures are result codes with Error records in the
// service log.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/interfaces/scannerservice.h"

class CCoMAutoAdjusterRSW
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMAutoAdjusterRSW, &CLSID_CoMAutoAdjusterRSW>,
      public IDispatchImpl<CCoMAutoAdjusterRSW, DIAutoAdjusterRSW>,
      public IDispatchImpl<CCoMAutoAdjusterRSW, DIAutoAdjusterExposureTime>,
      public IConnectionPointContainerImpl<CCoMAutoAdjusterRSW>,
      public IConnectionPointImpl<CCoMAutoAdjusterRSW, &DIID__DIAutoAdjusterRSWEvents> {
 public:
  BEGIN_COM_MAP(CCoMAutoAdjusterRSW)
    COM_INTERFACE_ENTRY(DIAutoAdjusterRSW)
    COM_INTERFACE_ENTRY(DIAutoAdjusterExposureTime)
    COM_INTERFACE_ENTRY2(IDispatch, DIAutoAdjusterRSW)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMAutoAdjusterRSW)
    CONNECTION_POINT_ENTRY(DIID__DIAutoAdjusterRSWEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CCoMAutoAdjusterRSW, DIAutoAdjusterRSW)
    DISP_METHOD(1, u"Run", Run)
    DISP_METHOD_RETVAL(2, u"OptimalRollingShutterWidth", OptimalRollingShutterWidth)
  END_DISPATCH_MAP()
  // The table of the second dual interface (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMAutoAdjusterRSW>* _GetDispatchEntries(DIAutoAdjusterExposureTime*) {
    static const platform::DispatchEntry<CCoMAutoAdjusterRSW> entries[] = {
        DISP_METHOD(1, u"Run", Run)
        DISP_METHOD_RETVAL(2, u"GetOptimalExposureTime", GetOptimalExposureTime)
        DISP_METHOD_RETVAL(3, u"GetOptimalExposurePercentage", GetOptimalExposurePercentage)
        END_DISPATCH_MAP()

  // DIAutoAdjusterRSW, DIAutoAdjusterExposureTime
  HRESULT Run(LONG channel) override;
  HRESULT OptimalRollingShutterWidth(LONG* rollingShutterWidth) override;
  // DIAutoAdjusterExposureTime
  HRESULT GetOptimalExposureTime(LONG* exposureTime) override;
  HRESULT GetOptimalExposurePercentage(double* exposurePercentage) override;

 private:
  struct Search;
  // The worker's search; true with the width set on the sensor and its integration time read.
  static bool Detect(Search& search);
  // One width: its unsaturated central points (of the last of five lines) and whether three or
  // more of the five lines saturated; false when the probe could not complete.
  static bool CheckRSW(Search& search, DICoKeskDstsCapture* capture, LONG width, LONG* points,
                       bool* saturated);
  HRESULT Adjust(Search& search);

  std::atomic<bool> m_running{false};
  std::atomic<USHORT> m_optimalWidth{0};
  std::atomic<ULONG> m_optimalExposure{0};  // 0: none
  std::mutex m_moduleMutex;
  CComPtr<DICoMScannerModuleKeskD> m_scannerModuleKeskD;  // kept for the exposure percentage
};
