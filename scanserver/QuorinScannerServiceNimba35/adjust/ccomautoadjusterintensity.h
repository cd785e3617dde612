// The intensity auto-adjusters: the highest laser intensity at which the laser line of a
// channel is not saturated, found on the live scanner through a capture run of their own.
// CCoMAutoAdjusterIntensity bisects between the laser's limits on a worker thread, judging
// each candidate by five lines; CCoMAutoAdjusterIntensityLinear steps by one unit on the
// calling thread, judging each intensity by two lines, optionally channel after channel.
// Both put the scanner's settings back on every way out; failures are result codes with
// Error records in the service log.
#pragma once

#include <atomic>
#include <limits>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/interfaces/scannerservice.h"

// What both intensity adjusters are: a dual DIAutoAdjusterIntensity with its event source,
// which never fires, and the optimum of the last run (-1: none).
class CAutoAdjusterIntensityBase
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<CAutoAdjusterIntensityBase, DIAutoAdjusterIntensity>,
      public IConnectionPointContainerImpl<CAutoAdjusterIntensityBase>,
      public IConnectionPointImpl<CAutoAdjusterIntensityBase, &DIID__DIAutoAdjusterIntensityEvents> {
 public:
  BEGIN_COM_MAP(CAutoAdjusterIntensityBase)
    COM_INTERFACE_ENTRY(DIAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY2(IDispatch, DIAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CAutoAdjusterIntensityBase)
    CONNECTION_POINT_ENTRY(DIID__DIAutoAdjusterIntensityEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CAutoAdjusterIntensityBase, DIAutoAdjusterIntensity)
    DISP_METHOD(1, u"Run", Run)
    DISP_METHOD_RETVAL(2, u"GetOptimalIntensity", GetOptimalIntensity)
    DISP_METHOD_RETVAL(3, u"GetOptimalLaserPowerPercentage", GetOptimalLaserPowerPercentage)
  END_DISPATCH_MAP()

  HRESULT Run(LONG channel) override = 0;
  HRESULT GetOptimalIntensity(LONG* intensity) override;
  HRESULT GetOptimalLaserPowerPercentage(double* laserPowerPercentage) override = 0;

 protected:
  std::atomic<LONG> m_optimal{-1};
  std::atomic<bool> m_running{false};
};

class CCoMAutoAdjusterIntensity
    : public CAutoAdjusterIntensityBase,
      public CComCoClass<CCoMAutoAdjusterIntensity, &CLSID_CoMAutoAdjusterIntensity> {
 public:
  HRESULT Run(LONG channel) override;
  HRESULT GetOptimalLaserPowerPercentage(double* laserPowerPercentage) override;

 private:
  struct Search;
  // The bisection; true with the optimum in m_optimal, false with the laser put back.
  static bool Bisect(Search& search);
  // The sensor's laser power percentage of the optimum into m_percentage; unchanged on failure.
  void StorePercentage(DICoMScannerControl* control);

  std::atomic<double> m_percentage{std::numeric_limits<double>::quiet_NaN()};
};

class CCoMAutoAdjusterIntensityLinear
    : public CAutoAdjusterIntensityBase,
      public CComCoClass<CCoMAutoAdjusterIntensityLinear, &CLSID_CoMAutoAdjusterIntensityLinear> {
 public:
  HRESULT Run(LONG channel) override;
  HRESULT GetOptimalLaserPowerPercentage(double* laserPowerPercentage) override;
};
