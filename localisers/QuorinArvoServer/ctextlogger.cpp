/*
 * Lines pass through one queue: a writer appends a record under m_lock, and whoever runs Drain,
 * the logger's thread or a caller of Open, Close or Flush, writes it to the file registered under
 * the record's id. The same lock guards the queue and the map of logs, and Drain holds it while
 * writing, so a writer may have to wait for file output. Destruction stops the thread, drains what
 * is left and then closes the files.
 */
#include "localisers/QuorinArvoServer/ctextlogger.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "framework/core/strfuncs.h"
#include "platform/chars/utf.h"
#include "platform/crash/debug_output.h"
#include "platform/files/path.h"
#include "platform/sync/thread_priority.h"
#include "platform/time/clock.h"

struct cTextLogger::Log {
  FILE* file;
  bool timeStamps;
  bool lineEnds;
  bool debuggerOutput;
};

namespace {

std::string Utf8(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

void WriteText(FILE* file, const MString& text) {
  const std::string bytes = Utf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
}

}  // namespace

// The zero point is the counter's own, so the value serves for differences and not as a clock
// time: 25,000,000 counts at 10,000,000 per second give 2.5.
double PerformanceSeconds() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * (1.0 / static_cast<double>(frequency.QuadPart));
}

cTextLogger& cTextLogger::GetInstance() {
  static cTextLogger logger;
  return logger;
}

cTextLogger::cTextLogger() : m_done(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
  // Set before CreateThread, since ThreadMain leaves its loop as soon as it reads false; the lock
  // is ready by then too, because Drain enters it at once.
  m_running.store(true);
  DWORD id = 0;
  m_thread = CreateThread(nullptr, 0, &cTextLogger::ThreadMain, this, 0, &id);
  // Without a thread WriteLine refuses lines, so the queue does not grow unread.
  if (!m_thread) m_running.store(false);
}

cTextLogger::~cTextLogger() {
  if (m_thread) {
    // WriteLine refuses new lines from here on. The thread may first finish its 100 ms sleep, then
    // drains once more and signals m_done.
    m_running.store(false);
    WaitForSingleObject(m_done, INFINITE);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
  }
  // Takes a line queued after the thread's last pass by a writer that had read m_running before it
  // was cleared.
  Drain();
  EnterCriticalSection(&m_lock);
  while (!m_logs.empty()) CloseLocked(m_logs.begin()->first);
  LeaveCriticalSection(&m_lock);
  CloseHandle(m_done);
  DeleteCriticalSection(&m_lock);
}

DWORD cTextLogger::ThreadMain(LPVOID self) {
  auto* logger = static_cast<cTextLogger*>(self);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  while (logger->m_running.load()) {
    logger->Drain();
    Sleep(100);
  }
  logger->Drain();
  SetEvent(logger->m_done);
  return 0;
}

void cTextLogger::Drain() {
  EnterCriticalSection(&m_lock);
  while (!m_queue.empty()) {
    Record record = std::move(m_queue.front());
    m_queue.pop_front();
    auto it = m_logs.find(record.id);
    // The log was closed after the line was queued, so the line is dropped.
    if (it == m_logs.end()) continue;
    Log& log = *it->second;
    if (log.timeStamps) {
      MString stamped;
      // A time of 12.5 and the text "start" give "12.500000:", a tab and "start".
      stamped.Format(_T("%.6f:\t%s"), record.time, static_cast<const TCHAR*>(record.text));
      WriteText(log.file, stamped);
    } else {
      WriteText(log.file, record.text);
    }
    if (log.lineEnds) std::fputs("\n", log.file);
    if (log.debuggerOutput) {
      // The debugger gets the text without the time stamp, even when the file has it.
      OutputDebugStringA((Utf8(record.text) + (log.lineEnds ? "\n" : "")).c_str());
    }
    std::fflush(log.file);
  }
  LeaveCriticalSection(&m_lock);
}

void cTextLogger::Flush() { Drain(); }

// The caller holds m_lock. Erasing a Log does not close its file, so fclose comes first.
void cTextLogger::CloseLocked(int id) {
  auto it = m_logs.find(id);
  if (it == m_logs.end()) return;
  std::fclose(it->second->file);
  m_logs.erase(it);
}

int cTextLogger::Open(const TCHAR* fileTemplate, bool defaultId, bool timeStamps, bool lineEnds) {
  // Queued lines know only their id, so they are written before that id can pass to another file.
  Drain();
  MString name = fileTemplate ? MString(fileTemplate) : MString(_T("Log_%s.txt"));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y_%m_%d_%H_%M", &local);
  const int at = name.Find(_T("%s"));
  // Only the first "%s" is replaced. In "Log_%s.txt" it is at 4: the left part is "Log_", the
  // right part the 4 characters from 6 on, ".txt".
  if (at >= 0) {
    name = name.Left(at) + MString(platform::ToTString<TCHAR>(std::string_view(stamp)).c_str()) +
           name.Mid(at + 2, name.GetLength() - at - 2);
  }
  const std::filesystem::path path = platform::MapPath(Utf8(name));
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  EnterCriticalSection(&m_lock);
  // A numbered id is used up even when fopen fails; a failed reopening of log 0 leaves it closed.
  const int id = defaultId ? 0 : m_nextId++;
  CloseLocked(id);
  FILE* file = std::fopen(path.c_str(), "a");
  if (file) m_logs[id] = std::make_unique<Log>(Log{file, timeStamps, lineEnds, false});
  LeaveCriticalSection(&m_lock);
  return file ? id : -1;
}

void cTextLogger::Close(int id) {
  Drain();
  EnterCriticalSection(&m_lock);
  CloseLocked(id);
  LeaveCriticalSection(&m_lock);
}

bool cTextLogger::IsOpen(int id) {
  EnterCriticalSection(&m_lock);
  const bool open = m_logs.count(id) != 0;
  LeaveCriticalSection(&m_lock);
  return open;
}

void cTextLogger::SetDebuggerOutput(int id, bool on) {
  EnterCriticalSection(&m_lock);
  auto it = m_logs.find(id);
  if (it != m_logs.end()) it->second->debuggerOutput = on;
  LeaveCriticalSection(&m_lock);
}

void cTextLogger::WriteLine(int id, const TCHAR* text) {
  if (id < 0 || !text || !m_running.load()) return;
  // Taken before the lock, so waiting for it does not falsify the time; lines of different threads
  // can therefore be queued slightly out of time order.
  const double time = PerformanceSeconds();
  EnterCriticalSection(&m_lock);
  if (m_logs.count(id)) m_queue.push_back(Record{id, time, MString(text)});
  LeaveCriticalSection(&m_lock);
}

void cTextLogger::Write(int id, const TCHAR* format, ...) {
  // Spares the formatting for a closed log; WriteLine checks again under the lock, as the log may
  // close in between.
  if (id < 0 || !format || !IsOpen(id)) return;
  va_list args;
  va_start(args, format);
  // Measuring consumes an argument list, so it works on a copy and leaves args for the real
  // formatting.
  va_list copy;
  va_copy(copy, args);
  const int count = StrPrintfCount(format, copy);  // the length first
  va_end(copy);
  // One character more for the terminator; a count of 0 or less queues an empty line.
  std::basic_string<TCHAR> text(count > 0 ? static_cast<size_t>(count) + 1 : 1, 0);
  if (count > 0) StrPrintfV(text.data(), text.size(), format, args);
  va_end(args);
  WriteLine(id, text.c_str());
}
