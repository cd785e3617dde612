// The COM objects of the test localiser: the driver object (CCoMTestLocaliser, created through
// the registry) and its calibration handle.
#pragma once

#include "framework/driverfw/ccomlocaliserdriver.h"
#include "simulators/testlocaliser/mtestlocaliserdriver.h"
#include "simulators/testlocaliser/testlocaliser.h"

// Joins the framework's COM driver, which is given MTestLocaliserDriver as its device side, with
// the scripting interface, so that a test can query ITestLocaliserControl from the same object it
// uses as a driver.
class CCoMTestLocaliser : public CCoMLocaliserDriver<CCoMTestLocaliser, MTestLocaliserDriver>,
                          public CComCoClass<CCoMTestLocaliser, &CLSID_TestLocaliser>,
                          public ITestLocaliserControl {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinTestLocaliser");
  static constexpr const TCHAR* kClassName = _T("CCoMTestLocaliser");

  static HRESULT UpdateRegistry(BOOL bRegister);

  // Deriving from an interface is not enough for QueryInterface to find it: it needs an entry in
  // this map.
  BEGIN_COM_MAP(CCoMTestLocaliser)
    LOCALISER_DRIVER_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(ITestLocaliserControl)
  END_COM_MAP()
  LOCALISER_DRIVER_CONNECTION_POINTS(CCoMTestLocaliser)

  // A handle holding a reference on this object.
  void CreateCalibrationHandleObject(CComPtr<IUnknown>& handle);
  void UnbindCalibrationHandle(IUnknown* handle);

  // ITestLocaliserControl.
  HRESULT SetBehaviour(TestLocaliserHook hook, TestLocaliserBehaviour behaviour,
                       ULONG milliseconds) override;
  HRESULT ReleaseBlocked() override;
  HRESULT WaitUntilBlocked(ULONG milliseconds) override;
  HRESULT SetTriggerProperties(DOUBLE minimum, DOUBLE maximum,
                               ULONG maximumReconstructedPositions) override;
  HRESULT SignalStartAdding() override;
  // The driver copies the cycles into the action it queues, because they are delivered later on
  // another thread.
  HRESULT AddCycles(ULONG count, const LocaliserCycle* cycles) override;
  HRESULT SignalFinishAdding() override;
  // items, when given, must point to MCycleSamplingTool::kItemCount entries, since the driver
  // copies that many.
  HRESULT SetCurrentPosition(const Item6D* toolPose, const Item1D* toolTipRadius,
                             const Item6D* mountPose, const Item1D* items) override;
  HRESULT FireButtonEvent(BYTE button, ButtonEvent event) override;
  HRESULT PostStatusMessage(BSTR text) override;
  HRESULT RaiseError(BSTR errorName, BOOL spontaneous) override;
  HRESULT ChangeState(LocaliserState state) override;
  // Not the counterpart of ReleaseBlocked, which frees hooks waiting in
  // TestLocaliserBehaviour_Block; Unblock ends this one.
  HRESULT Block() override;
  HRESULT Unblock() override;
  HRESULT LoseConnection(BOOL serverGone) override;
  HRESULT WaitUntilDelivered(ULONG milliseconds) override;
  HRESULT GetLog(BSTR* log) override;
};
