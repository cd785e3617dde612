// MDeferredRelease: the last reference of a facet that a client lets go on one of the
// framework's worker threads (inside one of the facet's own events) is released on a thread of
// its own. The facet's final release stops and joins the facet's worker threads and waits for
// the device, whose holder may be waiting for that very worker; handed off, no worker stops,
// joins or frees itself and none waits for the device while the device waits for it.
// MFacetObjectRoot is the object root of the facets that hands the release off; MReleaseThreads
// runs such hand-offs (a facet's own for the channels it replaces on a worker thread).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/menginethread.h"
#include "framework/core/mtaskthread.h"
#include "platform/com/objectroot.h"
#include "platform/com/threadmodel.h"
#include "platform/com/unknown.h"

// MReleaseThreads: runs every task posted on a new thread of its own, with COM initialised, so
// that the poster waits for nothing; the threads of finished tasks are joined at the next post.
class MReleaseThreads {
 public:
  MReleaseThreads() = default;
  // WaitForAll.
  ~MReleaseThreads();
  MReleaseThreads(const MReleaseThreads&) = delete;
  MReleaseThreads& operator=(const MReleaseThreads&) = delete;

  void Post(std::function<void()> task);
  // Waits until every task posted so far has run. Not on one of these threads.
  void WaitForAll();

 private:
  std::mutex m_mutex;
  std::vector<std::unique_ptr<MTaskThread>> m_releases;
};

class MDeferredRelease {
 public:
  // Takes one reference of object and releases it on a new thread; the threads of earlier
  // releases that have finished are joined.
  static void Post(IUnknown* object);
  // Waits until every release posted so far has run. Not on a releasing thread.
  static void WaitForAll();
};

// Facet: the COM class, with its COM map.
template <class Facet>
class MFacetObjectRoot : public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // The last reference let go on an engine thread stays until MDeferredRelease releases it.
  LONG InternalRelease() {
    const LONG count = CComObjectRootEx::InternalRelease();
    if (count != 0 || !MEngineThread::IsEngineThread()) return count;
    // Nobody else holds the object now, so the count is ours to take back.
    InternalAddRef();
    MDeferredRelease::Post(static_cast<Facet*>(this)->GetUnknown());
    return 1;
  }
};
