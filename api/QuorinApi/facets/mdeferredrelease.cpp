#include "api/QuorinApi/facets/mdeferredrelease.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/objbase.h"

namespace {

struct Release {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// The release threads not yet joined; the last ones are joined at exit.
class Releases {
 public:
  ~Releases() { JoinAll(); }

  void Post(IUnknown* object) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([object, done] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      object->Release();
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

  void JoinAll() {
    std::vector<Release> releases;
    {
      std::lock_guard lock(m_mutex);
      releases.swap(m_releases);
    }
    for (Release& release : releases) release.thread.join();
  }

 private:
  std::mutex m_mutex;
  std::vector<Release> m_releases;
};

Releases& GetReleases() {
  static Releases releases;
  return releases;
}

}  // namespace

void MDeferredRelease::Post(IUnknown* object) { GetReleases().Post(object); }

void MDeferredRelease::WaitForAll() { GetReleases().JoinAll(); }
