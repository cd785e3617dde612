// MPlateQualificationState: the base of the plate qualification's twelve states. A state offers
// the six control handlers, entry and exit, the stripe outcomes and coverage cells of its step,
// and one check per target state: the state being left decides whether the machine may move to
// a target (its override of that TransitionTo_ allows it, the base's raises
// "TransitionForbidden" with the current state's name). It gives the concrete states the
// facet's services: the device's run, the engine with a capture run of the scanner service,
// the control states and the data object. A state has no lock: its control handlers, entry,
// exit and checks run under the facet's lock; OnFilterStripeMessage on the stripe filter
// thread and the coverage getters on a client's thread run without it.
#pragma once

#include <mutex>

#include "api/QuorinApi/mplatequalificationdata.h"
#include "api/QuorinApi/pipeline/stripefilterchain.h"
#include "api/QuorinApi/platequalification/iplatequalificationfacet.h"
#include "api/QuorinApi/platequalification/mfilterchain.h"
#include "api/QuorinApi/platequalification/mplatequalificationcontrolstate.h"
#include "api/QuorinApi/platequalification/mqualificationtolerances.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/itemstatus.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/scannerservice.h"

// The state ids, in the facet's order.
enum PlateQualificationStateId : LONG {
  kStateInactive = 0,
  kStateInitial = 1,
  kStateMeasureSide1 = 2,
  kStateMeasureSide2 = 3,
  kStateMeasurePlane1 = 4,
  kStateMeasurePlane2 = 5,
  kStateMeasureOrientation1 = 6,
  kStateMeasureOrientation2 = 7,
  kStateMeasureOrientation3 = 8,
  kStateMeasureOrientation4 = 9,
  kStateMeasureVelocity = 10,
  kStateFinal = 11,
  kStateCount = 12,
};

// The state's name ("Inactive" ... "Final"); empty outside the ids.
const TCHAR* PlateQualificationStateName(LONG id);

class MPlateQualificationState : public IFilterStripeProgress {
 public:
  // The step of the global progress that the steps raise against.
  static constexpr LONG kTotalSteps = 10;

  // Reads the tolerances file of the facet's persistence path over the defaults.
  MPlateQualificationState(IPlateQualificationFacetEventHandler& events,
                           IPlateQualificationFacet& facet,
                           MPlateQualificationControlState& controls,
                           MPlateQualificationData& data, LONG lineIndex, LONG prepareTextId,
                           LONG measuringTextId);
  // Releases a capture run still held (without FinishScanner) and empties the chain.
  ~MPlateQualificationState() override;
  MPlateQualificationState(const MPlateQualificationState&) = delete;
  MPlateQualificationState& operator=(const MPlateQualificationState&) = delete;

  // Ignored unless the step overrides it.
  void OnFilterStripeMessage(DWORD, bool) override {}
  // Calls previous's check of this state's own target.
  virtual void TransitionFrom(MPlateQualificationState& previous) = 0;
  virtual void TransitionTo_Final();
  virtual void TransitionTo_MeasureVelocity();
  virtual void TransitionTo_MeasureOrientation4();
  virtual void TransitionTo_MeasureOrientation3();
  virtual void TransitionTo_MeasureOrientation2();
  virtual void TransitionTo_MeasureOrientation1();
  virtual void TransitionTo_MeasurePlane2();
  virtual void TransitionTo_MeasurePlane1();
  virtual void TransitionTo_MeasureSide2();
  virtual void TransitionTo_MeasureSide1();
  virtual void TransitionTo_Initial();
  virtual void TransitionTo_Inactive();
  // Traced; nothing unless the state overrides it.
  virtual void OnStart();
  virtual void OnBack();
  virtual void OnAccept();
  virtual void OnExecute();
  virtual void OnContinue();
  virtual void OnRetry();
  // The state's own cells (they stay its own); none unless the step has them.
  virtual void GetFovCoverageCells(ULONG& count, const QualificationFovCoverageCell*& cells);
  virtual void GetLinearCoverageCells(ULONG& count, const QualificationLinearCoverageCell*& cells);
  virtual void OnStateEntry() = 0;
  virtual void OnStateExit() = 0;

  // Taken by the step while it writes its cells and by the facet while it copies them; never
  // held while an event is raised.
  std::mutex& GetCellsLock() { return m_cellsLock; }
  // The step's chain, as the stripe filter thread runs it.
  MFilterChain& GetFilterChain() { return m_filterChain; }
  const MQualificationTolerances& GetTolerances() const { return m_tolerances; }
  LONG GetLineIndex() const { return m_lineIndex; }

 protected:
  static constexpr LONG kHidden = QualificationControlStateHidden;
  static constexpr LONG kEnabled = QualificationControlStateEnabled;
  static constexpr LONG kDisabled = QualificationControlStateDisabled;
  // The status word of an arm joint at its end stop.
  static constexpr DWORD kEndStopStatus = MakeStatus(0x80000000u, 0x00200000u, 75008u);

  void StartDevice();
  void StopDevice();
  // A new capture run of the scanner service (a run still held is finished first), readied
  // and given with the chain to the engine, which then collects into the step's line.
  // "ErrorInitializeCaptureRun", "ReadyScanner" (over the COM errors) under "StartEngine"; the
  // engine is then stopped with StopOnError, a run made stays held.
  void StartEngine();
  // The engine stopped, the capture run finished and released. "FinishScanner" under
  // "StopEngine", after which the engine is stopped with StopOnError, FinishScanner is tried
  // once more (its failure logged) and the run stays held.
  void StopEngine();
  // StartEngine, then StartDevice; when the device refuses, the engine is stopped again (an
  // error of that is logged) before the device's error goes on.
  void StartEngineAndDevice();
  void SetControlState(LONG control, LONG state);
  // The ten controls, in control order.
  void SetControlStates(const LONG (&states)[MPlateQualificationControlState::kControls]);
  IPlateQualificationFacetEventHandler& GetFacetEventHandler() { return m_events; }
  IPlateQualificationFacet& GetFacet() { return m_facet; }
  MPlateQualificationData& GetData() { return m_data; }
  // Empties the step's line when the data holds it.
  void ClearStepLine();
  void ChangeState(LONG id) { m_facet.ChangeState(id); }
  // The text of the string table's entry id.
  static MString LoadText(LONG id);
  // The step's prompt: the measuring text while measuring, else the prepare text.
  MString PromptText(bool measuring) const;
  // The user message of a stripe's outcome: the text of code, a warning when the stripe passed
  // and an error when it was rejected; for code 0 the prompt, as an instruction.
  void RaiseStripeMessage(DWORD code, bool accepted, bool measuring);
  bool HoldsCaptureRun() const { return m_captureRun != nullptr; }

 private:
  [[noreturn]] void RaiseTransitionForbidden(const TCHAR* method, int line);
  // FinishScanner of the held run, its failure logged; the run is released.
  void FinishHeldRun();

  MQualificationTolerances m_tolerances;
  LONG m_prepareTextId;
  LONG m_measuringTextId;
  MFilterChain m_filterChain;
  MPlateQualificationData& m_data;
  LONG m_lineIndex;
  IPlateQualificationFacetEventHandler& m_events;
  IPlateQualificationFacet& m_facet;
  MPlateQualificationControlState& m_controls;
  CComPtr<DICaptureRunD> m_captureRun;
  std::mutex m_cellsLock;
};
