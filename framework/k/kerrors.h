// Error reporting of the K framework: each thread's error tree (KErrorHandler), the process-wide
// map of codes to texts (KErrorMap), and the reporting convention every layer follows. The layer
// that detects a failure restarts the calling thread's tree with its code (root error); each
// layer above appends its own (cascade error). Both are also flow-log events of the module's
// KLogger. Each program registers its own definitions (its table of codes and texts) while it
// starts, before any lookup.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>

class KErrorHandler {
 public:
  static constexpr int kCapacity = 100;
  // The text that replaces the last entry when the tree is full.
  static constexpr const char* kOverflowText =
      "Maximum Number of Error Messages exceeded. (ERRORTREE_MAX_REACHED)";

  // The calling thread's tree, created empty on its first call. Trees are kept per thread id
  // and never freed while the program runs; each is used by its own thread only.
  static KErrorHandler* GetForCurrentThread();
  // Deletes every tree (no program calls it while its threads may report).
  static void ReleaseAll();
  // Replaces the calling thread's tree by the entries of a text form (see ErrorTreeText);
  // a text without any separator leaves it unchanged.
  static void SetErrorChainText(const std::string& text);

  // The tree becomes the single entry (code, text).
  void SetRootError(int code, const std::string& text);
  // Appends (code, text); on a full tree the last place becomes code 2 with kOverflowText.
  void SetError(int code, const std::string& text);
  void Clear() { m_last = -1; }

  // Index of the last entry, -1 for an empty tree; entry 0 is the root.
  int GetLastIndex() const { return m_last; }
  int GetCode(int index) const { return m_codes[index]; }
  const std::string& GetText(int index) const { return m_texts[index]; }
  // The root's code; 0 for an empty tree.
  int GetRootErrorCode() const { return m_last < 0 ? 0 : m_codes[0]; }
  // The codes from the root on, in decimal, joined by ":"; empty for an empty tree.
  std::string GetErrorCodeList() const;
  // The text form (ErrorTreeText).
  std::string GetErrorChainText() const;

 private:
  int m_codes[kCapacity] = {};
  std::string m_texts[kCapacity];
  int m_last = -1;
};

// The separator of the text form: a byte that the registered texts do not contain.
inline constexpr char kErrorTreeSeparator = '\xA7';

// The text form of a tree: per entry from the root on, the code in decimal, the separator, the
// text; entries separated by one more separator. Empty for an empty tree.
std::string ErrorTreeText(const KErrorHandler& tree);

class KErrorMap {
 public:
  static constexpr const char* kDefaultText = "Undocumented error code";

  // The process's map, built on first use.
  static KErrorMap& GetInstance();
  // AddEntry on the process's map; the result only lets a static variable be initialised by it.
  static bool RegisterError(int code, const char* text, bool root);

  // Stores the text when the code has none yet (adding a root code to the root codes);
  // otherwise changes nothing and answers false: the first definition wins.
  bool AddEntry(int code, const std::string& text, bool root);
  bool IsRegistered(int code) const;
  // The registered text or kDefaultText. Lookups never change the map.
  std::string GetErrorText(int code) const;
  // The text, then the detail in parentheses.
  std::string GetErrorTextWithDetail(int code, const std::string& detail) const;
  // A registered text holding "%d" formatted with value; kDefaultText in every other case.
  std::string GetErrorTextFormatted(int code, int value) const;
  // The walk over the root codes, lowest first; 4 when there is none or no more.
  int GetFirstRootEntry();
  int GetNextRootEntry();
  // The map as an HTML page, entries by ascending code; false when the file cannot be written.
  bool ExportHtml(const std::string& fileName) const;
  std::size_t GetCount() const { return m_entries.size(); }

 private:
  KErrorMap() = default;

  std::map<int, std::string> m_entries;
  std::set<int> m_rootCodes;
  std::set<int>::const_iterator m_rootCursor;
  bool m_walking = false;
};

// One row of a program's table of codes and texts.
struct KErrorDefinition {
  int code;
  bool root;
  const char* text;
};

// Adds each definition to the process's map, in order (the first definition of a code wins).
void KRegisterErrors(std::span<const KErrorDefinition> definitions);
// The codes that every K link defines alike: the general codes (0, 1), the framed transports'
// (21xx-23xx), the socket error codes (4000-4060) and the socket classes' (4100-4603). A link
// defines the rest itself, 4601 among them (its peers know two texts).
std::span<const KErrorDefinition> KSharedErrorDefinitions();

// Reporting. Each returns code. The flow event carries the code, the group (the code rounded
// down to a multiple of 100 unless given), the source line and the reporting object.
int KRootError(int code, const void* object, int line, int group = -1);
int KRootErrorText(int code, const std::string& text, const void* object, int line, int group = -1);
int KCascadeError(int code, const void* object, int line, int group = -1);

#define K_ROOT_ERROR(code, object) KRootError((code), (object), __LINE__)
#define K_CASCADE_ERROR(code, object) KCascadeError((code), (object), __LINE__)
