// What the plate qualification's states reach of their facet: the events they raise
// (IPlateQualificationFacetEventHandler, each the facet event of the same name) and the facet's
// services (IPlateQualificationFacet): the state machine's step, the device's run, the engine,
// the API context's persistence path and locale, the device texts taken at activation and the
// plate reference the steps share.
#pragma once

#include <memory>

#include "api/QuorinApi/pipeline/mqualificationlinebufferengine.h"
#include "api/QuorinApi/platequalification/mplatereference.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class IPlateQualificationFacetEventHandler {
 public:
  virtual ~IPlateQualificationFacetEventHandler() = default;
  // Direct: fired on the calling thread. A sink's failure is logged; on a client's thread it is
  // raised ("Raise"), on an engine thread it goes no further.
  virtual void RaiseEventUserMessage(const MString& text, LONG messageType) = 0;
  // Queued on the facet's event thread.
  virtual void RaiseEventControlUpdate(LONG control, LONG controlState) = 0;
  virtual void RaiseEventUserHint(LONG hint) = 0;
  virtual void RaiseEventGlobalProgress(LONG step, LONG totalSteps) = 0;
  virtual void RaiseEventFovCoverageUpdate() = 0;
  virtual void RaiseEventLinearCoverage() = 0;
  virtual void RaiseEventStepProgress(LONG percentage) = 0;
  // Queued on the facet's event thread.
  virtual void RaiseEventQualificationFinished() = 0;
};

class IPlateQualificationFacet {
 public:
  // The state machine's step (see the facet); its caller holds the facet's lock.
  virtual void ChangeState(LONG stateId) = 0;
  virtual LONG GetCurrentStateId() const = 0;
  // The device's Start and Stop with the measurement id of the facet's run.
  virtual void StartDevice() = 0;
  virtual void StopDevice() = 0;
  // The engine of the facet's run, held for the caller; "NotActivated" before the first
  // activation.
  virtual std::shared_ptr<MQualificationLinebufferEngine> GetEngine() = 0;
  // The API context's persistence path (ending in a separator) and locale name;
  // "ContextNotSet" before the facet is bound, "ApiUnavailable" once its root object is gone.
  virtual MString GetPersistencePath() = 0;
  virtual MString GetLocaleName() = 0;
  // One error record in the API's log.
  virtual void LogErrorEvent(const MException& exception) = 0;
  // The localiser's and the scanner's properties texts taken at activation.
  virtual void GetDeviceProperties(MString& localiser, MString& scanner) = 0;
  virtual MPlateReference& GetPlateReference() = 0;

 protected:
  ~IPlateQualificationFacet() = default;
};
