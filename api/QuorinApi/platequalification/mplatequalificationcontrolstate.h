// MPlateQualificationControlState: the states of the ten controls the client mirrors, all
// Hidden at first. Only a change reaches the client, as OnControlUpdate. The steps set them on
// the client's thread and, for Continue, on the stripe filter thread: each change is stored
// and queued under the store's own lock, so the client hears the changes in the order stored.
#pragma once

#include <mutex>

#include "api/QuorinApi/platequalification/iplatequalificationfacet.h"
#include "api/interfaces/quorinapifacets.h"

class MPlateQualificationControlState {
 public:
  static constexpr LONG kControls = 10;

  explicit MPlateQualificationControlState(IPlateQualificationFacetEventHandler* handler)
      : m_handler(handler) {}
  virtual ~MPlateQualificationControlState() = default;

  // "ControlUnknown" for a control outside 0 to 9.
  void SetState(LONG control, LONG state);

 private:
  IPlateQualificationFacetEventHandler* m_handler;
  std::mutex m_lock;
  LONG m_states[kControls] = {};
};
