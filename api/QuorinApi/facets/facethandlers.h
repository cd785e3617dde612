// The call-backs through which the measurement channels reach their facet. Both run on the
// channel's FIFO notification thread while the channel holds cycles; the facet fires the
// matching cycle-available event at once, on that thread.
#pragma once

class IHandheldTrackingChannelEventHandler {
 public:
  virtual void RaiseEventTrackingCycleAvailable() = 0;

 protected:
  ~IHandheldTrackingChannelEventHandler() = default;
};

class IHandheldTriggerChannelEventHandler {
 public:
  virtual void RaiseEventTriggerCycleAvailable() = 0;

 protected:
  ~IHandheldTriggerChannelEventHandler() = default;
};
