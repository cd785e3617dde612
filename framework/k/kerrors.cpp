// Error trees per thread, the code-to-text map and the reporting helpers.
#include "framework/k/kerrors.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/klogger.h"
#include "platform/time/thread_id.h"

namespace {

// Keeps one error tree per thread id in a locked process-wide list, and one process-wide map from
// codes to texts. A report takes its text from the map or from the caller, writes it to the
// calling thread's tree as root or next entry, and then records a flow event. The lock covers
// finding or creating a tree, not its later use, so a tree must stay with its own thread. The map
// takes no lock, so definitions have to be registered before threads look texts up.
// SetErrorChainText reads back the form that ErrorTreeText writes.
struct Trees {
  std::mutex lock;
  std::vector<DWORD> threads;
  std::vector<std::unique_ptr<KErrorHandler>> trees;
};

Trees& AllTrees() {
  static auto* trees = new Trees;  // lives to process exit: threads may report until then
  return *trees;
}

// Without a logger the event is dropped and the tree alone holds the error. A negative group is
// derived by integer division: code 2118 gives 2118 / 100 * 100 = 2100.
void Record(int event, int code, int group, int line, const void* object) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(event, code, 0, group < 0 ? code / 100 * 100 : group, line, object);
  }
}

// The decimal code at the start of a field: leading blanks and a sign allowed, 0 without digits.
int ParseCode(const std::string& field) {
  // Where long has 64 bits, a field such as 99999999999 fits it but not an int, so the value is
  // clamped to 2147483647 before the cast. Where long has 32 bits, strtol already stops at the
  // same limits.
  long value = std::strtol(field.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

}  // namespace

KErrorHandler* KErrorHandler::GetForCurrentThread() {
  Trees& all = AllTrees();
  DWORD self = GetCurrentThreadId();
  std::lock_guard lock(all.lock);
  for (size_t i = 0; i < all.threads.size(); ++i) {
    if (all.threads[i] == self) return all.trees[i].get();
  }
  // Index i of both vectors belongs to the same thread, so they grow together under the lock. The
  // trees are held by pointer, so growth moves the pointers but not the trees, and addresses
  // handed out earlier stay valid.
  all.threads.push_back(self);
  all.trees.push_back(std::make_unique<KErrorHandler>());
  return all.trees.back().get();
}

// Pointers from GetForCurrentThread dangle after this call; a thread that asks again gets a new,
// empty tree.
void KErrorHandler::ReleaseAll() {
  Trees& all = AllTrees();
  std::lock_guard lock(all.lock);
  all.threads.clear();
  all.trees.clear();
}

void KErrorHandler::SetRootError(int code, const std::string& text) {
  // Setting the last index to 0 is what drops the older entries. Their codes and texts stay in the
  // arrays until overwritten, so readers must stop at m_last.
  m_last = 0;
  m_codes[0] = code;
  m_texts[0] = text;
}

void KErrorHandler::SetError(int code, const std::string& text) {
  // On an empty tree -1 becomes 0, so a cascade error without a root takes the root's place. With
  // 100 places the 101st entry raises the index to 100; it is put back to 99 and the 100th entry
  // gives way to the overflow text.
  if (++m_last > kCapacity - 1) {
    m_last = kCapacity - 1;
    m_codes[m_last] = 2;
    m_texts[m_last] = kOverflowText;
    return;
  }
  m_codes[m_last] = code;
  m_texts[m_last] = text;
}

void KErrorHandler::SetErrorChainText(const std::string& text) {
  size_t sep = text.find(kErrorTreeSeparator);
  if (sep == std::string::npos) return;
  KErrorHandler* tree = GetForCurrentThread();
  size_t textStart = sep + 1;
  size_t textEnd = text.find(kErrorTreeSeparator, textStart);
  int code = ParseCode(text.substr(0, sep));
  // The first pair goes in as the root, which discards what the thread's tree held; the later
  // pairs are appended.
  tree->SetRootError(
      code, text.substr(textStart,
                        textEnd == std::string::npos ? std::string::npos : textEnd - textStart));
  Record(kRootError, code, -1, 0, nullptr);
  // Here textEnd is the separator that closes the previous text. With | as the separator,
  // 2105|a|2103|b has textEnd at 6, the next code from 7 to 10 and its text from 12 to the end,
  // where the loop stops.
  while (textEnd != std::string::npos) {
    size_t codeStart = textEnd + 1;
    size_t codeEnd = text.find(kErrorTreeSeparator, codeStart);
    if (codeEnd == std::string::npos) return;  // a trailing code without text
    textStart = codeEnd + 1;
    textEnd = text.find(kErrorTreeSeparator, textStart);
    code = ParseCode(text.substr(codeStart, codeEnd - codeStart));
    tree->SetError(
        code, text.substr(textStart,
                          textEnd == std::string::npos ? std::string::npos : textEnd - textStart));
    Record(kCascadeError, code, -1, 0, nullptr);
  }
}

std::string KErrorHandler::GetErrorCodeList() const {
  std::string out;
  for (int i = 0; i <= m_last; ++i) {
    if (i > 0) out += ':';
    out += std::to_string(m_codes[i]);
  }
  return out;
}

std::string KErrorHandler::GetErrorChainText() const { return ErrorTreeText(*this); }

std::string ErrorTreeText(const KErrorHandler& tree) {
  std::string out;
  for (int i = 0; i <= tree.GetLastIndex(); ++i) {
    if (i > 0) out += kErrorTreeSeparator;
    out += std::to_string(tree.GetCode(i));
    out += kErrorTreeSeparator;
    out += tree.GetText(i);
  }
  return out;
}

KErrorMap& KErrorMap::GetInstance() {
  static auto* map = new KErrorMap;  // lives to process exit: texts are looked up until then
  return *map;
}

bool KErrorMap::RegisterError(int code, const char* text, bool root) {
  return GetInstance().AddEntry(code, text, root);
}

void KRegisterErrors(std::span<const KErrorDefinition> definitions) {
  for (const KErrorDefinition& d : definitions) KErrorMap::RegisterError(d.code, d.text, d.root);
}

bool KErrorMap::AddEntry(int code, const std::string& text, bool root) {
  auto it = m_entries.find(code);
  // An empty text counts as no definition, here as in the lookups, so a later call may still fill
  // it in.
  if (it != m_entries.end() && !it->second.empty()) return false;
  m_entries[code] = text;
  if (root) m_rootCodes.insert(code);
  return true;
}

bool KErrorMap::IsRegistered(int code) const {
  auto it = m_entries.find(code);
  return it != m_entries.end() && !it->second.empty();
}

std::string KErrorMap::GetErrorText(int code) const {
  auto it = m_entries.find(code);
  return it == m_entries.end() || it->second.empty() ? kDefaultText : it->second;
}

std::string KErrorMap::GetErrorTextWithDetail(int code, const std::string& detail) const {
  return GetErrorText(code) + "(" + detail + ")";
}

std::string KErrorMap::GetErrorTextFormatted(int code, int value) const {
  if (!IsRegistered(code)) return kDefaultText;
  const std::string& format = m_entries.at(code);
  // The two characters of the marker are replaced by the number: "port %d closed" with 7 gives
  // "port 7 closed".
  size_t at = format.find("%d");
  if (at == std::string::npos) return kDefaultText;
  // Only the first "%d" is a conversion; the text around it is copied as it stands.
  return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

int KErrorMap::GetFirstRootEntry() {
  if (m_rootCodes.empty()) return 4;
  m_rootCursor = m_rootCodes.begin();
  m_walking = true;
  return *m_rootCursor;
}

int KErrorMap::GetNextRootEntry() {
  if (m_rootCodes.empty()) return 4;
  // The position of the walk is kept in the map, so two walks at the same time would advance each
  // other.
  if (!m_walking) return GetFirstRootEntry();
  // The end is tested before the increment because an end iterator must not be advanced. With root
  // codes 10 and 20 the walk gives 10, 20, 4, and then 4 again on each further call.
  if (m_rootCursor == m_rootCodes.end() || ++m_rootCursor == m_rootCodes.end()) return 4;
  return *m_rootCursor;
}

bool KErrorMap::ExportHtml(const std::string& fileName) const {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n"
      << "<html>\n<head>\n"
      << "<meta name=\"Z540\" content=\"noindex\">\n"
      << "<title>Z540 Error Codes</title>\n</head>\n"
      << "<body bgcolor=\"#ffffff\">\n<hr>\n"
      << "<h1 align=\"center\"><big><font color=\"#FF0000\">Z540 Error codes </font></big></h1>\n"
      << "<hr>\n<BR>\n<BR>\n"
      << "<table border=\"1\" width=\"100%\">\n";
  for (const auto& [code, text] : m_entries) {
    out << " <tr>\n   <td> " << code << " </td>\n   <td> " << text << " </td>\n </tr>\n";
  }
  out << "</table>\n";
  // Flushing before the check lets a failure to write the buffered rows show in the result.
  out.flush();
  return static_cast<bool>(out);
}

int KRootError(int code, const void* object, int line, int group) {
  return KRootErrorText(code, KErrorMap::GetInstance().GetErrorText(code), object, line, group);
}

int KRootErrorText(int code, const std::string& text, const void* object, int line, int group) {
  KErrorHandler::GetForCurrentThread()->SetRootError(code, text);
  Record(kRootError, code, group, line, object);
  return code;
}

int KCascadeError(int code, const void* object, int line, int group) {
  KErrorHandler::GetForCurrentThread()->SetError(code, KErrorMap::GetInstance().GetErrorText(code));
  Record(kCascadeError, code, group, line, object);
  return code;
}
