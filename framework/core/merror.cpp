/*
 * Builds, copies, describes and stores errors that consist of a name and a map of text parameters.
 * The typed AddParameter overloads format their value and end in the one that takes an MString.
 * Read and Write put a group around ReadImpTagged and WriteImpTagged, which must handle the same
 * entries in the same order. The derived classes add their own Clone and CreateNew, and some a
 * fixed description.
 */
#include "framework/core/merror.h"

#include <new>

#include "framework/core/mlocale.h"
#include "framework/filers/mfilertagged.h"

namespace {

bool IsPresent(const TCHAR* part) { return part != nullptr && *part != 0; }

// T is the caller's own class, so the copy keeps its dynamic type. The nothrow new gives null only
// when the object itself cannot be allocated; what its constructor throws still needs the catch.
template <class T>
T* CloneOf(const T& error) {
  try {
    return new (std::nothrow) T(error);
  } catch (...) {  // copying the name or the parameters ran out of storage
    return nullptr;
  }
}

template <class T>
T* NewOf() {
  try {
    return new (std::nothrow) T();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// A separator is written only when text already precedes it: ("MEngineThread", "Stop",
// "Abandoned") gives "MEngineThread.Stop:Abandoned", a null class gives "Stop:Abandoned", and a
// lone error gives just "Abandoned". With all three parts absent the name stays empty, which
// GetDescription replaces.
MString MakeErrorName(const TCHAR* className, const TCHAR* method, const TCHAR* error) {
  MString name(IsPresent(className) ? className : nullptr);
  if (IsPresent(method)) {
    if (name.GetLength() > 0) name += _T(".");
    name += method;
  }
  if (IsPresent(error)) {
    if (name.GetLength() > 0) name += _T(":");
    name += error;
  }
  return name;
}

MError::MError() = default;

MError::MError(const MString& name) : m_name(name) {}

MError::MError(const TCHAR* className, const TCHAR* method, const TCHAR* error)
    : m_name(MakeErrorName(className, method, error)) {}

MError::~MError() = default;

MError* MError::Clone() const { return CloneOf(*this); }

MError* MError::CreateNew() const { return NewOf<MError>(); }

bool MError::Read(MFilerTagged& filer, const MString& tag, const MError& deflt) {
  if (!filer.BeginGroup(tag)) {
    // What an empty group reads as: the body takes nothing from the defaults either.
    m_name = MString();
    m_parameters.clear();
    return false;
  }
  const bool body = ReadImpTagged(filer, deflt);
  // EndGroup stands first in the AND so that the group is closed even when the body failed.
  return filer.EndGroup() && body;
}

bool MError::Write(MFilerTagged& filer, const MString& tag) const {
  // The three results are kept apart and combined at the end, because a direct && chain would skip
  // EndGroup after a failed body.
  const bool begun = filer.BeginGroup(tag);
  const bool body = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && body && ended;
}

MString MError::GetDescription() const {
  return m_name.GetLength() > 0 ? m_name : MString(_T("Unspecified error"));
}

MString MError::GetChainText() const { return MString(); }

void MError::AddParameter(const TCHAR* name, const MString& value) {
  m_parameters.emplace(MString(name), value);
}

void MError::AddParameter(const TCHAR* name, LONG value) {
  AddParameter(name, MLocale::GetClassic().Format(_T("%ld"), value));
}

void MError::AddParameter(const TCHAR* name, ULONG value, bool hex) {
  // The hex form is padded with zeros: 5 becomes "00000005h", while the decimal form gives "5".
  AddParameter(name, MLocale::GetClassic().Format(hex ? _T("%08lxh") : _T("%lu"), value));
}

void MError::AddParameter(const TCHAR* name, double value, int decimals) {
  AddParameter(name, MLocale::GetClassic().FormatDouble(value, decimals, true));
}

bool MError::ReadImpTagged(MFilerTagged& filer, const MError&) {
  // Old contents go first, so nothing from an earlier use of the object mixes with what is read.
  m_name = MString();
  m_parameters.clear();
  if (!filer.ReadString(_T("Code"), &m_name, MString())) return false;
  // The number of parameters is not stored; the list ends when no further group opens. A missing
  // code fails the whole read, but a broken parameter only ends the loop: those before it stay and
  // the result is still true. A name that occurs twice keeps its first value.
  while (filer.BeginGroup(_T("Parameter"))) {
    MString name;
    MString value;
    const bool read = filer.ReadString(_T("Name"), &name, MString()) &&
                      filer.ReadString(_T("Value"), &value, MString());
    // An opened group is always closed, so that a broken parameter leaves the reader in the
    // enclosing error.
    const bool ended = filer.EndGroup();
    if (!read || !ended) break;
    AddParameter(name, value);
  }
  return true;
}

bool MError::WriteImpTagged(MFilerTagged& filer) const {
  if (!filer.WriteString(_T("Code"), m_name)) return false;
  for (const auto& [name, value] : m_parameters) {
    if (!filer.BeginGroup(_T("Parameter"))) return false;
    // The group is closed before the result is tested, so a failed write does not leave it open.
    const bool written = filer.WriteString(_T("Name"), name) && filer.WriteString(_T("Value"), value);
    const bool ended = filer.EndGroup();
    if (!written || !ended) return false;
  }
  return true;
}

MErrorOutOfMemory* MErrorOutOfMemory::Clone() const { return CloneOf(*this); }
MErrorOutOfMemory* MErrorOutOfMemory::CreateNew() const { return NewOf<MErrorOutOfMemory>(); }
MString MErrorOutOfMemory::GetDescription() const { return MString(_T("Out of memory")); }

// The copy carries the status code along, whereas CreateNew starts again from the default code 0.
MErrorInternal* MErrorInternal::Clone() const { return CloneOf(*this); }
MErrorInternal* MErrorInternal::CreateNew() const { return NewOf<MErrorInternal>(); }
MString MErrorInternal::GetDescription() const { return MString(_T("Internal error")); }

MErrorBadInput* MErrorBadInput::Clone() const { return CloneOf(*this); }
MErrorBadInput* MErrorBadInput::CreateNew() const { return NewOf<MErrorBadInput>(); }
MString MErrorBadInput::GetDescription() const { return MString(_T("Bad input")); }

MErrorUserEscape* MErrorUserEscape::Clone() const { return CloneOf(*this); }
MErrorUserEscape* MErrorUserEscape::CreateNew() const { return NewOf<MErrorUserEscape>(); }
MString MErrorUserEscape::GetDescription() const { return MString(_T("User Break")); }

// The file errors do not override GetDescription, so they show their name, or the base's text when
// it is empty.
MErrorFile* MErrorFile::Clone() const { return CloneOf(*this); }
MErrorFile* MErrorFile::CreateNew() const { return NewOf<MErrorFile>(); }

MErrorFileRead* MErrorFileRead::Clone() const { return CloneOf(*this); }
MErrorFileRead* MErrorFileRead::CreateNew() const { return NewOf<MErrorFileRead>(); }

MErrorFileWrite* MErrorFileWrite::Clone() const { return CloneOf(*this); }
MErrorFileWrite* MErrorFileWrite::CreateNew() const { return NewOf<MErrorFileWrite>(); }
