/*
 * Gives each posted task a thread of its own and keeps the thread object in m_releases until it is
 * joined. Post launches the new thread, then sweeps out and joins the finished ones; WaitForAll
 * joins those still listed. Facet releases share one instance.
 */
#include "api/QuorinApi/facets/mdeferredrelease.h"

#include <utility>

#include "platform/com/objbase.h"

MReleaseThreads::~MReleaseThreads() { WaitForAll(); }

void MReleaseThreads::Post(std::function<void()> task) {
  auto run = [task = std::move(task)]() mutable {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    task();
    // Destroys what the task captured while COM is still initialised on this thread.
    task = nullptr;
    CoUninitialize();
  };
  auto thread = std::make_unique<MTaskThread>("MReleaseThreads", std::move(run));
  thread->Launch();
  std::vector<std::unique_ptr<MTaskThread>> finished;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_releases.begin(); it != m_releases.end();) {
      if ((*it)->IsRunning()) {
        ++it;
        continue;
      }
      finished.push_back(std::move(*it));
      it = m_releases.erase(it);
    }
    m_releases.push_back(std::move(thread));
  }
  // Joined after the lock is freed, so other posters do not wait for it.
  for (const std::unique_ptr<MTaskThread>& release : finished) release->Shutdown();
}

void MReleaseThreads::WaitForAll() {
  std::vector<std::unique_ptr<MTaskThread>> releases;
  {
    std::lock_guard lock(m_mutex);
    // Taking the whole list lets the joins run without the lock.
    releases.swap(m_releases);
  }
  for (const std::unique_ptr<MTaskThread>& release : releases) release->Shutdown();
}

namespace {

// The facets' releases; the last ones are joined at exit.
MReleaseThreads& GetReleases() {
  static MReleaseThreads releases;
  return releases;
}

}  // namespace

void MDeferredRelease::Post(IUnknown* object) {
  GetReleases().Post([object] { object->Release(); });
}

void MDeferredRelease::WaitForAll() { GetReleases().WaitForAll(); }
