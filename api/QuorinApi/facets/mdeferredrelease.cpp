#include "api/QuorinApi/facets/mdeferredrelease.h"

#include <utility>

#include "platform/com/objbase.h"

MReleaseThreads::~MReleaseThreads() { WaitForAll(); }

void MReleaseThreads::Post(std::function<void()> task) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([task = std::move(task), done]() mutable {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    task();
    task = nullptr;
    CoUninitialize();
    done->store(true, std::memory_order_release);
  });
  std::vector<Release> finished;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_releases.begin(); it != m_releases.end();) {
      if (!it->done->load(std::memory_order_acquire)) {
        ++it;
        continue;
      }
      finished.push_back(std::move(*it));
      it = m_releases.erase(it);
    }
    m_releases.push_back({std::move(thread), std::move(done)});
  }
  for (Release& release : finished) release.thread.join();
}

void MReleaseThreads::WaitForAll() {
  std::vector<Release> releases;
  {
    std::lock_guard lock(m_mutex);
    releases.swap(m_releases);
  }
  for (Release& release : releases) release.thread.join();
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
