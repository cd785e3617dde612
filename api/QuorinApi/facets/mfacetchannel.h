// MFacetChannel: the slot of one of a facet's channels. One client thread replaces or empties
// it (the facet's activation, final release) while others use the channel; Get gives each
// user a hold on the channel for its call, so the channel goes only when its last holder lets
// go. The slot's lock is held only to copy or swap the hold, never while the channel works.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

template <class Channel>
class MFacetChannel {
 public:
  // The channel, held for the caller (null when there is none).
  std::shared_ptr<Channel> Get() const {
    std::lock_guard lock(m_mutex);
    return m_channel;
  }
  // Puts channel in the slot; the caller's hold of the one before is returned, to be let go
  // after the slot's lock.
  std::shared_ptr<Channel> Exchange(std::shared_ptr<Channel> channel) {
    std::lock_guard lock(m_mutex);
    m_channel.swap(channel);
    return channel;
  }

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<Channel> m_channel;
};
