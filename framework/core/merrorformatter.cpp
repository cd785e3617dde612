/*
 * Picks one readable message for an exception chain and can list the chain as error codes. Format
 * offers the chain to the registered formatters in turn, under one lock, and keeps the message
 * with the highest level. The resource formatter is such a source: it maps error names to
 * string-table entries and fills in the parameters of the matching error. Its tables have no lock
 * of their own, so registration has to be finished before formatting starts.
 */
#include "framework/core/merrorformatter.h"

#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MErrorFormatter);

namespace {

constexpr TCHAR kNoDescription[] =
    _T("No error description available due to a configuration error.");

MErrorFormatter* CreateErrorFormatter() { return new MErrorFormatter; }

// Created by static initialisation and alive until the process ends.
MErrorFormatter* const g_errorFormatter = CreateErrorFormatter();

// An error without parameters keeps its parentheses, as in Name (), while two parameters give Name
// ($a="1", $b="2").
MString CodeEntry(const MError& error) {
  MString entry = error.GetName();
  entry += _T(" (");
  bool first = true;
  for (const auto& [name, value] : error.GetParameters()) {
    if (!first) entry += _T(", ");
    first = false;
    entry += _T('$');
    entry += name;
    entry += _T("=\"");
    entry += value;
    entry += _T('"');
  }
  entry += _T(')');
  return entry;
}

}  // namespace

MErrorFormatter* GetErrorFormatter() { return g_errorFormatter; }

void MErrorFormatter::AddFormatter(IErrorFormatter* formatter) {
  MMutexLock lock(m_lock);
  m_formatters.push_back(formatter);
}

MString MErrorFormatter::Format(const MException& chain, MString* codes) {
  FLOW_METHOD(MErrorFormatter, "Format");
  MString message = kNoDescription;
  int bestLevel = 0;
  {
    MMutexLock lock(m_lock);
    for (IErrorFormatter* formatter : m_formatters) {
      MString candidate;
      // A formatter that leaves level untouched loses the comparison below, which asks for a
      // strictly higher level. On a tie the earlier registration wins: with levels 1, 2000 and
      // 2000 the second formatter's message stays.
      int level = bestLevel;
      try {
        formatter->Format(chain, candidate, level);
      } catch (const MException&) {
        // A formatter that throws an MException loses only its own turn; whatever it had put in
        // candidate and level is dropped.
        FLOW_DISMISSED();
        continue;
      }
      if (level > bestLevel) {
        bestLevel = level;
        message = candidate;
      }
    }
  }
  if (codes) *codes = FormatCodes(chain);
  return message;
}

MString MErrorFormatter::FormatCodes(const MException& chain) {
  MString codes;
  bool first = true;
  for (int i = chain.GetCount() - 1; i >= 0; --i) {
    const MError* error = chain.GetError(i);
    if (!error || error->GetName().GetLength() == 0) continue;
    // The flag is cleared by the first entry written, not the first one visited, so skipped null
    // or unnamed errors leave no blank line.
    if (!first) codes += _T('\n');
    first = false;
    codes += CodeEntry(*error);
  }
  return codes;
}

MErrorFormatterResource* MErrorFormatterResource::GetInstance() {
  // Creation on first call lets static initialisers of other source files register their tables in
  // whatever order they run.
  static MErrorFormatterResource* instance = new MErrorFormatterResource;
  return instance;
}

void MErrorFormatterResource::RegisterErrorMessageResource(const MString& name,
                                                           const MString& filter, int id) {
  const bool hasName = name.GetLength() > 0;
  const bool hasFilter = filter.GetLength() > 0;
  if (hasName && hasFilter) {
    ThrowError(_T("MErrorFormatterResource"), _T("RegisterErrorMessageResource"),
               _T("FilterNotImplemented"));
  }
  if (!hasFilter) {
    m_rootTable.emplace(name, id);
  } else {
    m_cascadeTable.emplace(filter, id);
  }
}

bool MErrorFormatterResource::RegisterErrorMessages(std::span<const MErrorMessageRow> rows) {
  for (const MErrorMessageRow& row : rows) {
    const MString name = MakeErrorName(row.className, row.method, row.error);
    if (row.kind == MErrorMessageRow::kFilter) {
      RegisterErrorMessageResource(MString(), name, row.id);
    } else {
      RegisterErrorMessageResource(name, MString(), row.id);
    }
  }
  return true;
}

void MErrorFormatterResource::Format(const MException& chain, MString& message, int& level) {
  message = MString();
  level = 0;
  const MErrorParameters none;
  const MErrorParameters* parameters = &none;
  int id = 0;
  int found = 0;

  // The root cause outranks the layers around it: a hit here sets found, which keeps the cascade
  // loop from starting.
  const MError* root = chain.GetError(0);
  if (root && root->GetName().GetLength() > 0) {
    auto it = m_rootTable.find(root->GetName());
    if (it != m_rootTable.end()) {
      id = it->second;
      found = kLevelRoot;
      parameters = &root->GetParameters();
    }
  }
  // Outermost layer first, down to position 1; a chain of three errors is tried at 2, then at 1,
  // and the first hit ends the loop.
  for (int i = chain.GetCount() - 1; found == 0 && i >= 1; --i) {
    const MError* error = chain.GetError(i);
    if (!error || error->GetName().GetLength() == 0) continue;
    auto it = m_cascadeTable.find(error->GetName());
    if (it != m_cascadeTable.end()) {
      id = it->second;
      found = kLevelCascade;
      parameters = &error->GetParameters();
    }
  }
  if (found == 0) {
    id = m_defaultId;
    found = kLevelDefault;
  }
  // Without an identifier level is still 0, so MErrorFormatter::Format passes over the empty
  // message.
  if (id == 0) return;
  message = FillTemplate(MResourceLocale::LoadStringResource(id), *parameters);
  level = found;
}

// With n = 3, "Scan ${n} of ${n}" is matched at 5, the search resumes at 9 and matches at 13,
// giving "Scan 3 of 3". The next parameter then works on that result.
MString MErrorFormatterResource::FillTemplate(const MString& text,
                                              const MErrorParameters& parameters) {
  MString result = text;
  for (const auto& [name, value] : parameters) {
    const MString placeholder = MString(_T("${")) + name + _T("}");
    int at = result.Find(placeholder);
    if (at < 0) continue;
    MString filled;
    int pos = 0;
    while (at >= 0) {
      filled += result.Mid(pos, at - pos);
      filled += value;
      pos = at + placeholder.GetLength();
      at = result.Find(placeholder, pos);
    }
    filled += result.Mid(pos, result.GetLength() - pos);
    result = filled;
  }
  return result;
}
