// MHandheldScanningFacetBase: what the hand-held and the passive scanning facets share: the
// channel list and the device's initialisation with the run's position source, the newest
// qualification of the localiser and scanner pair, the scanning channels built on them,
// arming, the retrieval of cycles and the localiser's properties.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldscanningtriggerchannel.h"
#include "api/QuorinApi/facets/mscanningfacetbase.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/ccompositionsource.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/qualification/mqualificationinfo.h"
#include "platform/com/comptr.h"

// The configuration identity of a device properties document's device: the name under which
// the qualification of a localiser and scanner pair is stored and found.
MString ConfigurationIdentity(const MString& properties);

class MHandheldScanningFacetBase : public MScanningFacetBase {
 public:
  using TriggerChannel = MHandheldScanningTriggerChannel;
  using TrackingChannel = MHandheldScanningTrackingChannel;
  using Cycle = ICycleScanning;

  MHandheldScanningFacetBase() = default;
  // The channels go first, then the qualification they copied.
  ~MHandheldScanningFacetBase() override;

  // Bodies of the COM methods both facets have.
  // Takes the scanning channels asked for and initialises the device with a new position
  // source; the device activates the facet before it returns.
  HRESULT InitialiseFacet(ULONG channelListSize, Channel* channelList, IQuorinApiError** error);
  // Lets the buttons start and stop patches; "FacetNotActive" unless the facet owns the run.
  HRESULT Arm(IQuorinApiError** error);
  // No more patches by button; a running patch is stopped (OnPatchStopped with its number, on
  // the event thread).
  HRESULT Disarm(IQuorinApiError** error);
  HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error);

  // The newest qualification (and velocity compensation) of the pair, then the channels.
  void ActivateScanning(LONG measurementId, bool allowUnqualified);
  // Not armed, the channels disabled, the qualification forgotten.
  void CommonRevoke() override;
  void CreateTrackingChannel() override;
  void CreateTriggerChannel() override;

  // Loads the newest qualification and velocity files of the pair from the persistence path
  // (both or neither); "NoQualification" without any unless allowUnqualified.
  void LoadLatestQualification(bool allowUnqualified);

 protected:
  bool IsArmed() const { return m_armed; }

 private:
  static std::unique_ptr<MQualificationInfo> LoadQualificationInfo(const MString& path);
  static std::unique_ptr<MVelocityInfo> LoadVelocityInfo(const MString& path);

  std::atomic<bool> m_armed{false};  // read by the button events' thread
  std::unique_ptr<MQualificationInfo> m_qualification;
  std::unique_ptr<MVelocityInfo> m_velocity;
  CComPtr<ILocaliserCycleConsumer> m_consumer;
  CCoMPositionSource* m_positionSource = nullptr;  // behind m_consumer
};
