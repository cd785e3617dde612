/*
 * Maps scanner model names to string-table identifiers and loads the display name for a model.
 * Registration fills one process-wide table without locking, so it has to be over before lookups
 * from other threads begin.
 */
#include "framework/core/merrorformattermodels.h"

#include <map>

#include "framework/core/mresourcelocale.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"

namespace {

using ModelTable = std::map<MString, int, MStringLess>;

// The table is created on first use, so registrations made during static initialisation find it
// whatever their order, and it is not destroyed at exit.
ModelTable& ScannerModelNames() {
  static ModelTable* table = new ModelTable;
  return *table;
}

// The entry id of module, or empty when the module does not hold it.
MString LoadEntry(HMODULE module, int id) {
  if (!module) return MString();
  int size = 256;
  for (;;) {
    MString text;
    TCHAR* buffer = text.GetBuffer(size);
    const int n = LoadString(module, static_cast<UINT>(id), buffer, size);
    if (n <= 0) return MString();
    // A result of size - 1 may be a truncated text, so it is loaded again with twice the room: 255
    // characters in a buffer of 256 lead to a second try with 512.
    if (n < size - 1) {
      text.ReleaseBuffer();
      return text;
    }
    size *= 2;
  }
}

}  // namespace

void RegisterScannerModelName(const TCHAR* model, int id) {
  ScannerModelNames().emplace(MString(model), id);
}

MString GetScannerModelDisplayName(const TCHAR* model) {
  const ModelTable& table = ScannerModelNames();
  const auto it = table.find(MString(model));
  const int id = it == table.end() ? kUnknownScannerModelId : it->second;
  for (HMODULE module : {MResourceLocale::GetResourceModule(), GetModuleHandle(nullptr)}) {
    MString text = LoadEntry(module, id);
    if (text.GetLength() > 0) return text;
  }
  return MString();
}
