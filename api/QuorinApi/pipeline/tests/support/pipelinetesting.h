// What the pipeline's tests share: bounded waits, the error names a call raised, an error
// handler that records what reaches it, recording sinks, poses and stripes.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/pipeline/mpipeline.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/scandata/mpositioninfo.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comptr.h"
#include "platform/com/errorinfo.h"
#include "platform/testing/testwait.h"

namespace pipelinetest {

// ms; reached only when something is wrong.
constexpr int kBound = 10000;

// The names of the errors of a chain, root first ("Class.Method:Error").
inline std::vector<std::string> Names(const MException& e) {
  std::vector<std::string> names;
  for (int i = 0; i < e.GetCount(); ++i) {
    names.push_back(e.GetError(i) ? testtext::Utf8(e.GetError(i)->GetName()) : "(null)");
  }
  return names;
}

// The outermost error that f raised, or "" when it raised none.
template <class F>
std::string Raised(F f) {
  try {
    f();
  } catch (const MException& e) {
    return e.GetCount() > 0 ? Names(e).back() : "(empty chain)";
  }
  return "";
}

// The chain that the thread's COM error information carries (taken, so the next call starts
// clean), and the interface it names in iid.
inline std::vector<std::string> TakeErrorInfoChain(GUID* iid = nullptr) {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {"<no error information>"};
  if (iid) info->GetGUID(iid);
  BSTR description = nullptr;
  info->GetDescription(&description);
  MException chain;
  const bool read = ReadExceptionChain(MString(description), chain);
  SysFreeString(description);
  if (!read) return {"<no chain>"};
  return Names(chain);
}

// Polls until done() holds, up to kBound; true when it did.
inline bool Eventually(const std::function<bool()>& done) {
  return testwait::Eventually(done, std::chrono::milliseconds(kBound));
}

// Records the chains that reach it (outermost names), from any thread.
class RecordingErrorHandler : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException& exception) override {
    std::lock_guard lock(m_mutex);
    m_errors.push_back(Names(exception));
  }
  void OnUnhandledException(EXCEPTION_POINTERS*) override { ++crashes; }

  std::vector<std::vector<std::string>> Errors() {
    std::lock_guard lock(m_mutex);
    return m_errors;
  }
  // The outermost names, in arrival order.
  std::vector<std::string> Outer() {
    std::vector<std::string> outer;
    for (const auto& chain : Errors()) outer.push_back(chain.empty() ? "" : chain.back());
    return outer;
  }
  bool WaitForErrors(size_t n) {
    return Eventually([&] { return Errors().size() >= n; });
  }

  std::atomic<int> crashes{0};

 private:
  std::mutex m_mutex;
  std::vector<std::vector<std::string>> m_errors;
};

// A gate a sink can be held at: Close, then the sink's Add waits until Open (bounded).
class Gate {
 public:
  void Close() {
    std::lock_guard lock(m_mutex);
    m_open = false;
  }
  void Open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }
  // Called by the held thread: counts it as waiting, then waits for Open.
  void Pass() {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::milliseconds(kBound), [&] { return m_open; });
    --m_waiting;
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kBound),
                              [&] { return m_waiting > 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = true;
  int m_waiting = 0;
};

// Keeps a copy of every record it receives; may be held at a gate or made to raise.
template <class Record>
class RecordSink : public MPipeline::ISink<Record> {
 public:
  void Add(const Record& record) override {
    gate.Pass();
    if (raise) ThrowError(_T("RecordSink"), _T("Add"), _T("Refused"));
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
    m_threads.push_back(std::this_thread::get_id());
  }
  std::vector<Record> Records() {
    std::lock_guard lock(m_mutex);
    return m_records;
  }
  std::vector<LONG> Indices() {
    std::vector<LONG> indices;
    for (const Record& r : Records()) indices.push_back(r.Index);
    return indices;
  }
  size_t Count() {
    std::lock_guard lock(m_mutex);
    return m_records.size();
  }
  bool WaitForCount(size_t n) {
    return Eventually([&] { return Count() >= n; });
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

  Gate gate;
  std::atomic<bool> raise{false};

 private:
  std::mutex m_mutex;
  std::vector<Record> m_records;
  std::vector<std::thread::id> m_threads;
};

// Takes ownership of every stripe it receives and keeps it; may be held or made to raise (it
// then deletes the stripe, as a sink that takes one must).
class StripeSink : public MPipeline::ISink<MScanStripe2D*> {
 public:
  ~StripeSink() override {
    for (MScanStripe2D* s : m_stripes) delete s;
  }
  void Add(MScanStripe2D* const& stripe) override {
    gate.Pass();
    if (raise) {
      delete stripe;
      ThrowError(_T("StripeSink"), _T("Add"), _T("Refused"));
    }
    std::lock_guard lock(m_mutex);
    m_stripes.push_back(stripe);
  }
  size_t Count() {
    std::lock_guard lock(m_mutex);
    return m_stripes.size();
  }
  bool WaitForCount(size_t n) {
    return Eventually([&] { return Count() >= n; });
  }
  // The stripe at position i (kept by the sink).
  MScanStripe2D& At(size_t i) {
    std::lock_guard lock(m_mutex);
    return *m_stripes.at(i);
  }
  std::vector<LONG> TriggerNumbers() {
    std::lock_guard lock(m_mutex);
    std::vector<LONG> numbers;
    for (MScanStripe2D* s : m_stripes) numbers.push_back(s->GetTriggerNumber());
    return numbers;
  }
  // (position index, trigger number) of each stripe.
  std::vector<std::pair<LONG, LONG>> Pairs() {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<LONG, LONG>> pairs;
    for (MScanStripe2D* s : m_stripes) {
      pairs.emplace_back(s->GetPositionInfo().GetIndex(), s->GetTriggerNumber());
    }
    return pairs;
  }

  Gate gate;
  std::atomic<bool> raise{false};

 private:
  std::mutex m_mutex;
  std::vector<MScanStripe2D*> m_stripes;
};

// A rigid pose: rotation by angle about z, then translation (x, y, z), with its status.
inline Item6D Pose(double x, double y, double z, double angle = 0.0, ULONG status = 0) {
  const double c = std::cos(angle), s = std::sin(angle);
  Item6D pose{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}, {x, y, z}, status};
  return pose;
}

inline LocaliserCycle Cycle(LONG index, const Item6D& mount) {
  LocaliserCycle cycle{};
  cycle.index = index;
  cycle.mountPose = mount;
  cycle.toolPose = Pose(1.0, 2.0, 3.0);
  cycle.toolTipRadius = Item1D{1.5, 0};
  return cycle;
}

inline LocaliserCycle Cycle(LONG index) { return Cycle(index, Pose(index, 0.0, 0.0)); }

// A valid position record of the given index at (x, y, z), with its valid flag set.
inline MPositionInfo Position(LONG index, double x = 0.0, double y = 0.0, double z = 0.0,
                              DWORD status = 0) {
  MPositionInfo p;
  p.Index = index;
  p.Okay = true;
  MTransform3D t;
  t.SetTranslation(x, y, z);
  p.SetMachineLocation(t, status);
  return p;
}

// A stripe with the trigger number, frequency, channel and n points along x (z = 100).
inline MScanStripe2D* Stripe(LONG trigger, double frequency = 100.0, LONG channel = 0, int n = 3) {
  auto* stripe = new MScanStripe2D;
  stripe->SetTriggerNumber(trigger);
  stripe->SetFrequency(frequency);
  stripe->SetChannelNumber(channel);
  for (int i = 0; i < n; ++i) {
    stripe->AddPoint(MScanPoint2D(MPoint3D(i, 0.0, 100.0), 100.0f, 1.0f, 0, 0, 0.0));
  }
  return stripe;
}

}  // namespace pipelinetest
