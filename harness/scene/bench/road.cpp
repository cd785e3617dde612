// The whole hand-held road on the sphere, simulators included, through the API as a client
// runs it, at 50 to 1,000 frames a second offered: the images the scanner sent, the frames
// that reached the client and those lost on the road, points per second (also per core used)
// and the latency from a frame's capture to its cycle's retrieval (p50, p99), beside the rate
// the simulated scanner produces on the same scene (its frame rate times the points of the
// lines it draws, and how fast it renders them). The CPU time of each
// stage comes from the threads' own CPU clocks, each thread given the stage of the code that
// created it (every thread made in this process is registered as it starts).
#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness/scene/scene_api_scan.h"
#include "simulators/scene/scene_image_source.h"

namespace {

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
const char* StageOf(const std::string& maker) {
  static const std::pair<const char*, const char*> kStages[] = {
      // The line-scanner driver: the frames taken from the controller's link; the laser line
      // found in each, filtered and turned into millimetres through the calibration.
      {"CCoMScannerModuleKeskD::PostConnectInitialize", "extraction and conversion (driver)"},
      {"MStripeFilterWorker", "extraction and conversion (driver)"},
      {"cKeskDClient", "frame receipt (driver)"},
      {"libKeskDscanner", "frame capture (driver)"},
      // The scanner service hands the lines to its clients.
      {"libQuorinScannerService", "line delivery (scanner service)"},
      // The API: the cycles' delivery to the client; the rest is its pipeline.
      {"MFifoNotificationThread", "delivery (API)"},
      {"MDeferredRelease", "delivery (API)"},
      {"libQuorinApi", "pipeline (API)"},
      {"libQuorinArvoServer", "localiser (Arvo server)"},
      {"ApiScan::CaptureWatch", "measurement"},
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
  };
  int Add(std::vector<void*> creators) {
    std::lock_guard lock(m_lock);
    m_entries.push_back({std::move(creators), {}, {}, false, 0});
    return static_cast<int>(m_entries.size() - 1);
  }
  void Started(int id) {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    std::lock_guard lock(m_lock);
    m_entries[static_cast<size_t>(id)].clock = clock;
    m_entries[static_cast<size_t>(id)].running = true;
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
    for (Entry& e : m_entries) {
      if (e.stage.empty()) {
        std::vector<std::string> names;
        for (void* a : e.creators) names.push_back(m_symbols.Name(a));
        const std::string maker = MakerOf(names);
        e.stage = StageOf(maker);
      }

      stages[e.stage] += e.running ? ThreadCpu(e.clock) : e.cpu;
    }
    return stages;
  }

 private:
  static double ThreadCpu(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

  std::mutex m_lock;
  std::vector<Entry> m_entries;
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

void* Launched(void* launch) {
  const Launch l = *static_cast<Launch*>(launch);
  delete static_cast<Launch*>(launch);
  t_end.id = l.id;
  ThreadRegistry::Instance().Started(l.id);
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

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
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

// The whole road at the scanner's frame rate offered (the argument, frames a second): one patch
// per iteration on a road started anew. Rates are over the time the scanner streamed the
// patch's frames (its first frame's capture to its last's), not the patch's start or the
// drain of a backlog after it: the images the controller simulator sent, the frames that
// reached the client as a cycle with a line, the patch's frames that reached it as no cycle
// at all (lost on the road: dropped by the driver or later), and the points retrieved, also
// per core the whole process used over the scan.
void BM_WholeRoad(benchmark::State& state) {
  static const scene::MachineRoot root;  // one for the process: the registry follows it
  const double rate = static_cast<double>(state.range(0));
  const auto sphere = Sphere();
  std::vector<double> latencies;
  std::map<std::string, double> cpu;
  double points = 0, lines = 0, frames = 0, seconds = 0, streamed = 0, sent = 0, lost = 0,
         outOfOrder = 0, allocations = 0;
  for (auto _ : state) {
    scene::Apartment apartment;
    scene::ApiScan scan(sphere, rate);
    std::string reason;
    if (!scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                     QUORIN_SCANNER_DRIVER},
                    &reason)) {
      state.SkipWithError(("the road does not start: " + reason).c_str());
      return;
    }
    std::map<std::string, double> before, after;
    long long allocatedBefore = 0, allocatedAfter = 0;
    scene::ScanPlan plan;
    plan.seconds = kPatchSeconds;
    plan.started = [&] {
      before = ThreadRegistry::Instance().ByStage();
      allocatedBefore = g_allocations.load();
    };
    plan.finished = [&] {
      allocatedAfter = g_allocations.load();
      after = ThreadRegistry::Instance().ByStage();
    };
    scene::ScanRun run;
    if (!scan.Scan(plan, &run, &reason)) {
      state.SkipWithError(("the scan failed: " + reason).c_str());
      return;
    }
    scan.Stop();
    for (const auto& [stage, spent] : after) cpu[stage] += spent - before[stage];
    for (const scene::ScanCycle& c : run.cycles) {
      if (c.latency >= 0) latencies.push_back(c.latency);
    }
    points += static_cast<double>(run.Points());
    lines += static_cast<double>(run.Lines());
    frames += static_cast<double>(run.Frames());
    seconds += run.seconds;
    streamed += run.streamSeconds;
    sent += static_cast<double>(run.imagesSent);
    lost += static_cast<double>(run.Lost());
    outOfOrder += static_cast<double>(run.OutOfOrder());
    allocations += static_cast<double>(allocatedAfter - allocatedBefore);
  }
  double total = 0;
  for (const auto& [stage, spent] : cpu) total += spent;
  for (const auto& [stage, spent] : cpu) {
    state.counters["cpu% " + stage] = 100 * spent / std::max(total, 1e-9);
  }
  const double cores = total / std::max(seconds, 1e-9);
  const double produced = rate * PointsPerLine(*sphere);
  streamed = std::max(streamed, 1e-9);
  state.counters["cores used"] = cores;
  state.counters["images sent/s"] = sent / streamed;
  state.counters["frames"] = frames;
  state.counters["lines/s"] = lines / streamed;
  state.counters["frames lost"] = lost;
  state.counters["frames lost %"] = 100 * lost / std::max(frames, 1.0);
  state.counters["cycles out of order"] = outOfOrder;
  state.counters["points/s"] = points / streamed;
  state.counters["points/s per core"] = points / streamed / std::max(cores, 1e-9);
  state.counters["points/s vs scanner"] = points / streamed / produced;
  state.counters["latency p50 ms"] = 1000 * Percentile(latencies, 0.5);
  state.counters["latency p99 ms"] = 1000 * Percentile(latencies, 0.99);
  // Every heap allocation of the process (simulators and client included) from the first start
  // button to the last cycle retrieved, per image the scanner sent.
  state.counters["allocations per image"] = allocations / std::max(sent, 1.0);
}
BENCHMARK(BM_WholeRoad)->Arg(50)->Arg(100)->Arg(200)->Arg(500)->Arg(1000)->Iterations(2)
    ->Unit(benchmark::kSecond)->UseRealTime();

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
