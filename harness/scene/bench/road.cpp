// The whole hand-held road on the sphere, simulators included, through the API as a client
// runs it, at 50 to 1,000 frames a second offered, counted over one window of each patch's
// stream: the images the scanner sent, the frames whose line reached the client and those lost
// on the road, points per second (also per core used) and the latency from a frame's capture
// to its cycle's retrieval (p50, p99), beside the rate the simulated scanner produces on the
// same scene (its frame rate times the points of the lines it draws, and how fast it renders
// them). The CPU time of each stage comes from the threads' own CPU clocks, each thread given
// the stage of the code that created it (every thread made in this process is registered as it
// starts).
#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness/scene/scene_api_scan.h"
#include "simulators/scancontroller/sim_protocol.h"
#include "simulators/scene/scene_image_source.h"

namespace {

std::atomic<long long> g_allocations{0};  // every heap allocation of the process

// ---- The stages of the threads -------------------------------------------------------------

// The function of a code address, from its object's own symbol table (the deliverables export
// only their entry points, so dladdr does not name their functions).
class Symbols {
 public:
  // "library function" of the address.
  std::string Name(void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    const char* slash = std::strrchr(info.dli_fname, '/');
    return std::string(slash ? slash + 1 : info.dli_fname) + " " + Function(info, address);
  }

 private:
  std::string Function(const Dl_info& info, void* address) {
    const auto offset = reinterpret_cast<std::uintptr_t>(address) -
                        reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    const Table& table = TableOf(info.dli_fname[0] ? info.dli_fname : "/proc/self/exe");
    const auto after = std::upper_bound(
        table.begin(), table.end(), offset,
        [](std::uintptr_t o, const Symbol& s) { return o < s.start; });
    if (after == table.begin()) return {};
    const Symbol& s = *(after - 1);
    if (offset >= s.start + std::max<std::uintptr_t>(s.size, 1)) return {};
    return s.name;
  }

  struct Symbol {
    std::uintptr_t start, size;
    std::string name;
  };
  using Table = std::vector<Symbol>;

  const Table& TableOf(const std::string& file) {
    auto [at, made] = m_tables.try_emplace(file);
    if (made) at->second = Read(file);
    return at->second;
  }
  // The functions of the file's .symtab, demangled, by their offset from the load base (the
  // objects here are position independent, their first segment at address 0).
  static Table Read(const std::string& file) {
    Table table;
    const int fd = open(file.c_str(), O_RDONLY);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0) return table;
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return table;
    const auto* bytes = static_cast<const char*>(map);
    const auto* header = static_cast<const Elf64_Ehdr*>(map);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
      if (sections[i].sh_type != SHT_SYMTAB) continue;
      const char* names = bytes + sections[sections[i].sh_link].sh_offset;
      const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + sections[i].sh_offset);
      const size_t n = sections[i].sh_size / sizeof(Elf64_Sym);
      for (size_t k = 0; k < n; ++k) {
        if (ELF64_ST_TYPE(symbols[k].st_info) != STT_FUNC || !symbols[k].st_value) continue;
        const char* mangled = names + symbols[k].st_name;
        int status = 0;
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        table.push_back({symbols[k].st_value, symbols[k].st_size, plain ? plain : mangled});
        std::free(plain);
      }
    }
    munmap(map, static_cast<size_t>(st.st_size));
    std::sort(table.begin(), table.end(),
              [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    return table;
  }

  std::map<std::string, Table> m_tables;
};

// The code that made a thread: the innermost creator ("library function") outside the
// platform layer, the run-time libraries and the generic thread bases.
std::string MakerOf(const std::vector<std::string>& creators) {
  static const char* const kGeneric[] = {
      "libplatform_", "libstdc++", "libc.so", "ld-linux", "libopenblas", "libgomp",
      "MEngineThread::Start", "cThreadBase::Start", "MThreadWin32::Start", "cWorkerThread::Start",
  };
  for (const std::string& creator : creators) {
    const bool generic = creator.empty() || std::any_of(std::begin(kGeneric), std::end(kGeneric),
        [&](const char* g) { return creator.find(g) != std::string::npos; });
    if (!generic) return creator;
  }
  return {};
}

// The stage of the code that made a thread: by its class, else by its library.
const char* StageOfMaker(const std::string& maker) {
  static const std::pair<const char*, const char*> kStages[] = {
      // The line-scanner driver: the frames taken from the controller's link; the laser line
      // found in each, filtered and turned into millimetres through the calibration.
      {"CCoMScannerModuleKeskD::PostConnectInitialize", "extraction and conversion (driver)"},
      {"MStripeFilterWorker", "extraction and conversion (driver)"},
      {"MConversionWorkers", "extraction and conversion (driver)"},
      {"cKeskDClient", "frame receipt (driver)"},
      {"libKeskDscanner", "frame capture (driver)"},
      // The scanner service hands the lines to its clients.
      {"libQuorinScannerService", "line delivery (scanner service)"},
      // The API: the cycles' delivery to the client; the rest is its pipeline.
      {"MFifoNotificationThread", "delivery (API)"},
      {"MDeferredRelease", "delivery (API)"},
      {"libQuorinApi", "pipeline (API)"},
      {"libQuorinArvoServer", "localiser (Arvo server)"},
      {"ApiScan::Scan", "delivery (client)"},
      {"arvosim::", "arm simulator"},
      {"scansim::", "scanner controller simulator"},
  };
  for (const auto& [pattern, stage] : kStages) {
    if (maker.find(pattern) != std::string::npos) return stage;
  }
  return "other";
}

class ThreadRegistry {
 public:
  static ThreadRegistry& Instance() {
    static ThreadRegistry* registry = new ThreadRegistry;  // outlives every thread
    return *registry;
  }
  struct Entry {
    std::vector<void*> creators;
    std::string stage;
    clockid_t clock{};
    bool running = false;
    double cpu = 0;  // seconds, once ended
    std::atomic<long long> allocations{0};  // the heap allocations the thread made
  };
  int Add(std::vector<void*> creators) {
    std::lock_guard lock(m_lock);
    m_entries.emplace_back().creators = std::move(creators);
    return static_cast<int>(m_entries.size() - 1);
  }
  // The thread's allocation counter (its entry stays where it is: the entries are a deque).
  std::atomic<long long>* Started(int id) {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    std::lock_guard lock(m_lock);
    m_entries[static_cast<size_t>(id)].clock = clock;
    m_entries[static_cast<size_t>(id)].running = true;
    return &m_entries[static_cast<size_t>(id)].allocations;
  }
  void Ended(int id) {
    const double cpu = ThreadCpu(CLOCK_THREAD_CPUTIME_ID);
    std::lock_guard lock(m_lock);
    m_entries[static_cast<size_t>(id)].running = false;
    m_entries[static_cast<size_t>(id)].cpu = cpu;
  }
  // Seconds of CPU per stage so far, of every thread made in this process.
  std::map<std::string, double> ByStage() {
    std::lock_guard lock(m_lock);
    std::map<std::string, double> stages;
    for (Entry& e : m_entries) stages[StageOf(e)] += e.running ? ThreadCpu(e.clock) : e.cpu;
    return stages;
  }
  // Each thread's allocations so far, by entry, into counts without allocating while its
  // capacity lasts; the last the allocations of the threads made elsewhere.
  void Snapshot(std::vector<long long>& counts) {
    std::lock_guard lock(m_lock);
    counts.clear();
    long long rest = g_allocations.load(std::memory_order_relaxed);
    for (const Entry& e : m_entries) {
      counts.push_back(e.allocations.load(std::memory_order_relaxed));
      rest -= counts.back();
    }
    counts.push_back(rest);
  }
  // Each thread's CPU seconds so far, by entry, into seconds without allocating while its
  // capacity lasts.
  void CpuSnapshot(std::vector<double>& seconds) {
    std::lock_guard lock(m_lock);
    seconds.clear();
    for (const Entry& e : m_entries) seconds.push_back(e.running ? ThreadCpu(e.clock) : e.cpu);
  }
  // Per stage, the CPU seconds between two CPU snapshots (a thread made after the first from 0).
  std::map<std::string, double> CpuBetween(const std::vector<double>& from,
                                           const std::vector<double>& to) {
    std::lock_guard lock(m_lock);
    std::map<std::string, double> stages;
    for (std::size_t i = 0; i < to.size(); ++i) {
      stages[StageOf(m_entries[i])] += to[i] - (i < from.size() ? from[i] : 0);
    }
    return stages;
  }
  // Per stage, the allocations between two snapshots.
  std::map<std::string, long long> Between(const std::vector<long long>& from,
                                           const std::vector<long long>& to) {
    std::lock_guard lock(m_lock);
    std::map<std::string, long long> stages;
    if (to.empty()) return stages;
    for (std::size_t i = 0; i + 1 < to.size(); ++i) {
      stages[StageOf(m_entries[i])] += to[i] - (i + 1 < from.size() ? from[i] : 0);
    }
    stages["client"] += to.back() - (from.empty() ? 0 : from.back());
    return stages;
  }

 private:
  const std::string& StageOf(Entry& e) {
    if (e.stage.empty()) {
      std::vector<std::string> names;
      for (void* a : e.creators) names.push_back(m_symbols.Name(a));
      e.stage = StageOfMaker(MakerOf(names));
    }
    return e.stage;
  }
  static double ThreadCpu(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

  std::mutex m_lock;
  std::deque<Entry> m_entries;
  Symbols m_symbols;
};

struct Launch {
  void* (*start)(void*);
  void* argument;
  int id;
};

// Registered at the thread's start; its destructor runs at the thread's end, however it ends.
struct ThreadEnd {
  int id = -1;
  ~ThreadEnd() {
    if (id >= 0) ThreadRegistry::Instance().Ended(id);
  }
};
thread_local ThreadEnd t_end;
// The allocation counter of the calling thread; null for a thread not made through
// pthread_create (the process's first) and until a thread is registered.
thread_local std::atomic<long long>* t_allocations = nullptr;

void* Launched(void* launch) {
  const Launch l = *static_cast<Launch*>(launch);
  delete static_cast<Launch*>(launch);
  t_end.id = l.id;
  t_allocations = ThreadRegistry::Instance().Started(l.id);
  return l.start(l.argument);
}

}  // namespace

// Every thread of the process starts through here: it is registered with the code that made it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  void* frames[24];
  const int n = backtrace(frames, 24);
  std::vector<void*> creators(frames + 1, frames + std::max(n, 1));
  auto* launch = new Launch{start, argument, ThreadRegistry::Instance().Add(std::move(creators))};
  const int rc = real(thread, attributes, &Launched, launch);
  if (rc != 0) delete launch;
  return rc;
}

// ---- The heap allocations of the whole process ---------------------------------------------

// The counting operator new takes its memory from malloc; GCC cannot see that the matching
// operator delete gives it back to free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (std::atomic<long long>* mine = t_allocations) mine->fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// ---- The benchmarks ------------------------------------------------------------------------

constexpr double kPatchSeconds = 2.1;  // of the arm's path: one sweep over the sphere

std::shared_ptr<const scene::Scene> Sphere() {
  return std::make_shared<scene::Scene>(*scene::Scene::Named("sphere"));
}

// The mean number of points of the lines the simulated scanner draws over one sweep.
double PointsPerLine(const scene::Scene& s) {
  double sum = 0;
  constexpr int kSamples = 400;
  for (int k = 0; k < kSamples; ++k) sum += static_cast<double>(s.LaserLine(s.duration() * k / kSamples).size());
  return sum / kSamples;
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return -1;
  const auto at = values.begin() + static_cast<long>(q * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// What a patch's window holds: the frames from pulse `from` (exclusive) to pulse `until`
// (inclusive), captured between those pulses' times.
struct Window {
  std::uint32_t from = 0, until = 0;
  std::chrono::steady_clock::time_point begin, end;
  std::size_t sentBegin = 0, sentEnd = 0;  // the images the controller simulator had sent
  std::vector<double> cpu[2];              // per thread, at the two pulses
  std::vector<long long> allocations[2];   // per thread, at the two pulses

  bool Closed() const { return until > from; }
  double Seconds() const { return std::chrono::duration<double>(end - begin).count(); }
  bool Holds(ULONG frame) const { return frame > from && frame <= until; }
};

// The whole road at the scanner's frame rate offered (the argument, frames a second): one patch
// per iteration on a road started anew. Everything is counted over one window of each patch's
// stream, from the pulse half a second in to the last pulse of a whole number of steps after
// it, half a second before the patch's end at the latest (so that the start, the stop and what
// they start stay out of it): the images the controller simulator sent in it, the window's
// frames whose line reached the client (a frame the driver dropped still gets a cycle, with the
// pose only: it is lost), the points retrieved with them, the cycles of its frames out of
// order, the CPU of each stage and the heap allocations (taken without allocating), and the
// latency from a frame's capture to its cycle's retrieval. Rates divide by the window's time.
void BM_WholeRoad(benchmark::State& state) {
  static const scene::MachineRoot root;  // one for the process: the registry follows it
  const double rate = static_cast<double>(state.range(0));
  const auto sphere = Sphere();
  std::vector<double> latencies;
  std::map<std::string, double> cpu;            // per stage, seconds in the windows
  std::map<std::string, long long> allocated;   // per stage, in the windows
  double frames = 0, lines = 0, points = 0, lost = 0, outOfOrder = 0, seconds = 0, sent = 0;
  for (auto _ : state) {
    scene::Apartment apartment;
    scene::ApiScan scan(sphere, rate);
    std::string reason;
    if (!scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                     QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                    &reason)) {
      state.SkipWithError(("the road does not start: " + reason).c_str());
      return;
    }
    scene::ScanPlan plan;
    plan.seconds = kPatchSeconds;
    const std::uint32_t first = static_cast<std::uint32_t>(std::max(rate / 2, 10.0));
    const std::uint32_t last = static_cast<std::uint32_t>(rate * (kPatchSeconds - 0.5));
    const std::uint32_t step = static_cast<std::uint32_t>(std::max(rate / 10, 5.0));
    Window w;
    for (int k = 0; k < 2; ++k) {
      w.cpu[k].reserve(4096);
      w.allocations[k].reserve(4096);
    }
    // On the controller's thread as it pulses, before the pulse's frame is sent.
    plan.pulsed = [&](std::uint32_t pulse) {
      const bool closes = pulse > first && pulse <= last && (pulse - first) % step == 0;
      const int k = pulse == first ? 0 : closes ? 1 : -1;
      if (k < 0) return;
      const auto now = std::chrono::steady_clock::now();
      ThreadRegistry::Instance().CpuSnapshot(w.cpu[k]);
      ThreadRegistry::Instance().Snapshot(w.allocations[k]);
      const std::size_t images = scan.road().controller().ImagesSent();
      if (k == 0) {
        w.from = pulse;
        w.begin = now;
        w.sentBegin = images;
      } else {
        w.until = pulse;
        w.end = now;
        w.sentEnd = images;
      }
    };
    scene::ScanRun run;
    if (!scan.Scan(plan, &run, &reason)) {
      state.SkipWithError(("the scan failed: " + reason).c_str());
      return;
    }
    scan.Stop();
    if (!w.Closed()) {
      state.SkipWithError("the patch is too short for its window");
      return;
    }
    std::vector<bool> lined(w.until + 1, false);
    ULONG previous = 0;
    for (const scene::ScanCycle& c : run.cycles) {
      if (c.number == scene::ScanRun::kNoLine || !w.Holds(c.number)) continue;
      if (lined[c.number] || c.number < previous) ++outOfOrder;
      previous = c.number;
      if (lined[c.number]) continue;
      lined[c.number] = true;
      ++lines;
      points += static_cast<double>(c.points.size());
      if (c.latency >= 0) latencies.push_back(c.latency);
    }
    frames += w.until - w.from;
    lost += static_cast<double>(w.until - w.from) -
            static_cast<double>(std::count(lined.begin(), lined.end(), true));
    seconds += w.Seconds();
    sent += static_cast<double>(w.sentEnd - w.sentBegin);
    for (const auto& [stage, spent] : ThreadRegistry::Instance().CpuBetween(w.cpu[0], w.cpu[1])) {
      cpu[stage] += spent;
    }
    for (const auto& [stage, n] :
         ThreadRegistry::Instance().Between(w.allocations[0], w.allocations[1])) {
      allocated[stage] += n;
    }
  }
  seconds = std::max(seconds, 1e-9);
  double total = 0;
  for (const auto& [stage, spent] : cpu) total += spent;
  for (const auto& [stage, spent] : cpu) {
    state.counters["cores used by " + stage] = spent / seconds;
    if (spent > 0) {
      state.counters["CPU per frame ms " + stage] = 1000 * spent / std::max(frames, 1.0);
    }
  }
  const double cores = total / seconds;
  state.counters["window s"] = seconds;
  state.counters["window frames"] = frames;
  state.counters["cores used"] = cores;
  state.counters["images sent/s"] = sent / seconds;
  state.counters["frames/s"] = frames / seconds;
  state.counters["lines/s"] = lines / seconds;
  state.counters["frames lost"] = lost;
  state.counters["frames lost %"] = 100 * lost / std::max(frames, 1.0);
  state.counters["lines repeated or out of order"] = outOfOrder;
  state.counters["points/s"] = points / seconds;
  state.counters["points/s per core used"] = points / seconds / std::max(cores, 1e-9);
  state.counters["points/s vs scanner"] = points / seconds / (rate * PointsPerLine(*sphere));
  state.counters["latency p50 ms"] = 1000 * Percentile(latencies, 0.5);
  state.counters["latency p99 ms"] = 1000 * Percentile(latencies, 0.99);
  // Every heap allocation of the process in the windows (simulators and client included), per
  // frame, in all and per stage, and per line the client retrieved.
  long long all = 0;
  for (const auto& [stage, n] : allocated) {
    all += n;
    if (n) state.counters["alloc/frame " + stage] = n / std::max(frames, 1.0);
  }
  state.counters["alloc/frame"] = all / std::max(frames, 1.0);
  state.counters["alloc/line"] = all / std::max(lines, 1.0);
}
BENCHMARK(BM_WholeRoad)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->Iterations(2)
    ->Unit(benchmark::kSecond)->UseRealTime();

// The images of a source with the time each began to render, by the order rendered (the
// stream's order: only images are counted).
class TimedSource : public scansim::ImageSource {
 public:
  explicit TimedSource(std::shared_ptr<const scene::Scene> scene) : m_source(std::move(scene)) {
    m_began.resize(1 << 16);
  }
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override {
    const std::size_t n = m_count.load(std::memory_order_relaxed);
    if (n < m_began.size()) m_began[n] = std::chrono::steady_clock::now();
    m_source.Render(frame, block);
    m_count.store(n + 1, std::memory_order_release);
  }
  // The time image n (0 the first) began to render, once it has been rendered.
  bool Began(std::size_t n, std::chrono::steady_clock::time_point* at) const {
    if (n >= m_count.load(std::memory_order_acquire) || n >= m_began.size()) return false;
    *at = m_began[n];
    return true;
  }

 private:
  scene::SceneImageSource m_source;
  std::vector<std::chrono::steady_clock::time_point> m_began;
  std::atomic<std::size_t> m_count{0};
};

// A loopback peer of the controller simulator that does nothing but take its images: connect,
// start capturing, read each image message into one buffer.
class BareReceiver {
 public:
  explicit BareReceiver(const scansim::ScanControllerSimulator& simulator)
      : m_control(Connect(simulator.ControlPort())), m_data(Connect(simulator.DataPort())) {
    m_buffer.resize(1 << 22);
  }
  ~BareReceiver() {
    if (m_control >= 0) ::close(m_control);
    if (m_data >= 0) ::close(m_data);
  }
  bool ok() const { return m_control >= 0 && m_data >= 0; }
  bool StartCapture() {
    scansim::Bytes command;
    scansim::AppendFrame(command, scansim::id::kStartCapture, 1, 0, nullptr, 0);
    if (::send(m_control, command.data(), command.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(command.size())) {
      return false;
    }
    std::uint8_t reply[256];
    return ::recv(m_control, reply, sizeof(reply), 0) > 0;
  }
  // The next message on the data connection, read whole; its class id, 0 when the connection
  // ended or the wait (ms) ran out.
  std::uint16_t Next(int waitMs) {
    std::uint8_t* head = m_buffer.data();
    if (!Read(head, scansim::kHeaderSize, waitMs)) return 0;
    const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                 (std::uint32_t{head[2]} << 8) | head[3];
    if (length < scansim::kHeaderSize || length > m_buffer.size()) return 0;
    if (!Read(head + scansim::kHeaderSize, length - scansim::kHeaderSize, waitMs)) return 0;
    return static_cast<std::uint16_t>((head[4] << 8) | head[5]);
  }

 private:
  static int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<::sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  bool Read(std::uint8_t* into, std::size_t count, int waitMs) {
    while (count > 0) {
      ::pollfd p{m_data, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) return false;
      const ssize_t n = ::recv(m_data, into, count, 0);
      if (n <= 0) return false;
      into += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int m_control, m_data;
  std::vector<std::uint8_t> m_buffer;
};

// The controller simulator on the scene beside a bare loopback receiver at the frame rate
// offered (the argument, frames a second; 0: as fast as the receiver takes them), for the
// time of one patch: the images received per second, the time from the start of an image's
// rendering to its last byte read (p50, p99), the cores the simulator's and the receiver's
// threads used, and the receiver's alone with its CPU per image (what the driver's frame
// receipt compares with). The road above cannot go faster than this.
void BM_BareReceiver(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const auto sphere = Sphere();
  std::vector<double> latencies;
  latencies.reserve(1 << 16);
  double received = 0, seconds = 0, cpu = 0, receiving = 0;
  for (auto _ : state) {
    auto owned = std::make_unique<TimedSource>(sphere);
    TimedSource* source = owned.get();
    scansim::SimulatorOptions options;
    options.imagesPerSecond = rate;
    scansim::ScanControllerSimulator simulator(options, std::move(owned));
    std::string reason;
    if (!simulator.Start(&reason)) {
      state.SkipWithError(("the simulator does not start: " + reason).c_str());
      return;
    }
    BareReceiver receiver(simulator);
    if (!receiver.ok() || !receiver.StartCapture()) {
      state.SkipWithError("the receiver cannot start the capture");
      return;
    }
    const auto cpuBefore = ThreadRegistry::Instance().ByStage();
    timespec own{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    const double ownBefore = static_cast<double>(own.tv_sec) + own.tv_nsec * 1e-9;
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::duration<double>(kPatchSeconds);
    std::size_t images = 0;
    for (auto now = begin; now < end; now = std::chrono::steady_clock::now()) {
      const std::uint16_t id = receiver.Next(2000);
      if (id == 0) break;
      if (id != scansim::id::kImage) continue;
      std::chrono::steady_clock::time_point began;
      if (source->Began(images, &began)) {
        latencies.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      }
      ++images;
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    const auto cpuAfter = ThreadRegistry::Instance().ByStage();
    for (const auto& [stage, used] : cpuAfter) {
      const auto was = cpuBefore.find(stage);
      cpu += used - (was == cpuBefore.end() ? 0 : was->second);
    }
    receiving += static_cast<double>(own.tv_sec) + own.tv_nsec * 1e-9 - ownBefore;
    received += static_cast<double>(images);
    seconds += spent;
    simulator.Stop();
  }
  state.counters["images received/s"] = received / std::max(seconds, 1e-9);
  state.counters["cores used"] = (cpu + receiving) / std::max(seconds, 1e-9);
  state.counters["cores used by the receiver"] = receiving / std::max(seconds, 1e-9);
  state.counters["receiver CPU per image ms"] = 1000 * receiving / std::max(received, 1.0);
  state.counters["latency p50 ms"] = 1000 * Percentile(latencies, 0.5);
  state.counters["latency p99 ms"] = 1000 * Percentile(latencies, 0.99);
}
BENCHMARK(BM_BareReceiver)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->Arg(0)
    ->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

// The peer: the simulated scanner alone on the same scene, its frames rendered as fast as it can
// (the controller's source), at the times of one sweep.
void BM_SimulatedScanner(benchmark::State& state) {
  const auto sphere = Sphere();
  double t = 0;
  scene::SceneImageSource timed(sphere, [&] { return t; });
  std::vector<std::uint8_t> block;
  scansim::FrameInfo info;
  info.x2 = static_cast<std::uint16_t>(sphere->scanner().columns - 1);
  info.y2 = static_cast<std::uint16_t>(sphere->scanner().rows - 1);
  constexpr int kTimes = 200;
  std::vector<double> pointsAt;
  for (int k = 0; k < kTimes; ++k) {
    pointsAt.push_back(static_cast<double>(sphere->LaserLine(sphere->duration() * k / kTimes).size()));
  }
  std::uint32_t n = 0;
  double points = 0;
  for (auto _ : state) {
    const int k = static_cast<int>(n % kTimes);
    t = sphere->duration() * k / kTimes;
    info.imageNumber = ++n;
    timed.Render(info, block);
    points += pointsAt[static_cast<size_t>(k)];
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulatedScanner)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
