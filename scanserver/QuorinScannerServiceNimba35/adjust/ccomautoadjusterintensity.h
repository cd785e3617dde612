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

class CCoMAutoAdjusterIntensity
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMAutoAdjusterIntensity, &CLSID_CoMAutoAdjusterIntensity>,
      public IDispatchImpl<CCoMAutoAdjusterIntensity, DIAutoAdjusterIntensity>,
      public IConnectionPointContainerImpl<CCoMAutoAdjusterIntensity>,
      public IConnectionPointImpl<CCoMAutoAdjusterIntensity,
                                  &DIID__DIAutoAdjusterIntensityEvents> {
 public:
  BEGIN_COM_MAP(CCoMAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY(DIAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY2(IDispatch, DIAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMAutoAdjusterIntensity)
    CONNECTION_POINT_ENTRY(DIID__DIAutoAdjusterIntensityEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CCoMAutoAdjusterIntensity, DIAutoAdjusterIntensity)
    DISP_METHOD(1, u"Run", Run)
    DISP_METHOD_RETVAL(2, u"GetOptimalIntensity", GetOptimalIntensity)
    DISP_METHOD_RETVAL(3, u"GetOptimalLaserPowerPercentage", GetOptimalLaserPowerPercentage)
  END_DISPATCH_MAP()

  HRESULT Run(LONG channel) override;
  HRESULT GetOptimalIntensity(LONG* intensity) override;
  HRESULT GetOptimalLaserPowerPercentage(double* laserPowerPercentage) override;

 private:
  struct Search;
  // The bisection; true with the optimum in m_optimal, false with the laser put back.
  static bool Bisect(Search& search);
  // The sensor's laser power percentage of the optimum into m_percentage; unchanged on failure.
  void StorePercentage(DICoMScannerControl* control);

  std::atomic<LONG> m_optimal{-1};
  std::atomic<double> m_percentage{std::numeric_limits<double>::quiet_NaN()};
  std::atomic<bool> m_running{false};
};

class CCoMAutoAdjusterIntensityLinear
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMAutoAdjusterIntensityLinear, &CLSID_CoMAutoAdjusterIntensityLinear>,
      public IDispatchImpl<CCoMAutoAdjusterIntensityLinear, DIAutoAdjusterIntensity>,
      public IConnectionPointContainerImpl<CCoMAutoAdjusterIntensityLinear>,
      public IConnectionPointImpl<CCoMAutoAdjusterIntensityLinear,
                                  &DIID__DIAutoAdjusterIntensityEvents> {
 public:
  BEGIN_COM_MAP(CCoMAutoAdjusterIntensityLinear)
    COM_INTERFACE_ENTRY(DIAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY2(IDispatch, DIAutoAdjusterIntensity)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMAutoAdjusterIntensityLinear)
    CONNECTION_POINT_ENTRY(DIID__DIAutoAdjusterIntensityEvents)
  END_CONNECTION_POINT_MAP()
  BEGIN_DISPATCH_MAP(CCoMAutoAdjusterIntensityLinear, DIAutoAdjusterIntensity)
    DISP_METHOD(1, u"Run", Run)
    DISP_METHOD_RETVAL(2, u"GetOptimalIntensity", GetOptimalIntensity)
    DISP_METHOD_RETVAL(3, u"GetOptimalLaserPowerPercentage", GetOptimalLaserPowerPercentage)
  END_DISPATCH_MAP()

  HRESULT Run(LONG channel) override;
  HRESULT GetOptimalIntensity(LONG* intensity) override;
  HRESULT GetOptimalLaserPowerPercentage(double* laserPowerPercentage) override;

 private:
  std::atomic<LONG> m_optimal{-1};
  std::atomic<bool> m_running{false};
};
