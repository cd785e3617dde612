/*
 * Builds, copies, stores and throws chains of errors. The chain owns its errors through clones, so
 * a caller's error may be a temporary. Add is the path that also unpacks a chain carried as text
 * inside an error, using the installed decoder, while Append takes the error alone. The Throw
 * functions wrap a new error in a chain, and ErrorStatusFromException turns a caught chain into a
 * number.
 */
#include "framework/core/mexception.h"

#include <atomic>
#include <utility>

#include "framework/filers/mfilertagged.h"

namespace {

// Constant-initialised, so a decoder installed by another file's static initialiser is not
// overwritten later.
std::atomic<MException::ChainDecoder> g_chainDecoder{nullptr};

}  // namespace

void MException::SetChainDecoder(ChainDecoder decoder) { g_chainDecoder.store(decoder); }

MException::MException() = default;

MException::MException(const MError& error) { Add(error); }

// Null entries are left out, so a copy can be shorter than its source and later errors move to
// lower positions.
MException::MException(const MException& other) {
  m_chain.reserve(other.m_chain.size());
  for (const auto& error : other.m_chain) {
    if (error) m_chain.emplace_back(error->Clone());
  }
}

// The clones are made before the swap: if cloning throws, this chain is unchanged, and
// self-assignment needs no test.
MException& MException::operator=(const MException& other) {
  MException copy(other);
  std::swap(m_chain, copy.m_chain);
  return *this;
}

MException::~MException() = default;

// Carried errors go in front of the error that carried them. Adding E, which carries A and B, to
// an empty chain gives A, B, E, with A as the root cause. When the decoder rejects the text, E is
// still added.
void MException::Add(const MError& error) {
  const MString text = error.GetChainText();
  const ChainDecoder decoder = g_chainDecoder.load();
  if (text.GetLength() > 0 && decoder != nullptr) {
    MException carried;
    if (decoder(text, carried)) {
      for (auto& carriedError : carried.m_chain) {
        if (carriedError) m_chain.push_back(std::move(carriedError));
      }
    }
  }
  Append(error);
}

void MException::Append(const MError& error) { m_chain.emplace_back(error.Clone()); }

const MError* MException::GetError(int position) const {
  if (position < 0 || position >= GetCount()) return nullptr;
  return m_chain[static_cast<std::size_t>(position)].get();
}

bool MException::WriteImpTagged(MFilerTagged& filer, const MString& tag) const {
  const bool begun = filer.BeginGroup(tag);
  bool written = true;
  for (const auto& error : m_chain) {
    if (!error) continue;
    if (!error->Write(filer, _T("Error"))) {
      written = false;
      break;
    }
  }
  // The group is closed even after a failed error, so the filer's nesting stays balanced for what
  // follows.
  const bool ended = filer.EndGroup();
  return begun && written && ended;
}

bool MException::ReadImpTagged(MFilerTagged& filer, const MString& tag) {
  m_chain.clear();
  if (!filer.BeginGroup(tag)) return false;
  // Each "Error" group is opened here, so the loop ends on the first missing group without
  // closing a group that was never opened.
  for (;;) {
    if (!filer.BeginGroup(_T("Error"))) break;
    MError error;
    const bool read = error.ReadImpTagged(filer, MError());
    // Closing comes before the test of read, so a group that was opened is closed even if its
    // error was unreadable; the errors read earlier stay in the chain.
    const bool closed = filer.EndGroup();
    if (!read || !closed) break;
    Append(error);
  }
  return filer.EndGroup();
}

void ThrowError(const TCHAR* className, const TCHAR* method, const TCHAR* error) {
  const MException exception{MError(className, method, error)};
  throw exception;
}

// The caught cause is copied, not changed. Its error at position 0 stays there, so the status
// number from ErrorStatusFromException survives the added layer; over an empty cause the new error
// itself becomes the root.
void ThrowCascadedError(const MException& cause, const TCHAR* className, const TCHAR* method,
                        const TCHAR* error) {
  MException exception(cause);
  exception.Add(MError(className, method, error));
  throw exception;
}

void ThrowException(const MException& exception) { throw exception; }

void ThrowOutOfMemory() {
  const MErrorOutOfMemory error;
  throw MException(error);
}

void ThrowInternalError(int code) { throw MException(MErrorInternal(code)); }

void CheckInternalError(int code) {
  if (code != 0) ThrowInternalError(code);
}

int ErrorStatusFromException(const MException& exception) {
  const MError* root = exception.GetError(0);
  if (root == nullptr) return 3;
  if (root->IsKindOf(MErrorBadInput::kDynClass)) return 1;
  if (root->IsKindOf(MErrorOutOfMemory::kDynClass)) return 2;
  if (root->IsKindOf(MErrorUserEscape::kDynClass)) return 5;
  if (root->IsKindOf(MErrorInternal::kDynClass)) {
    // A caught exception is a failure: code 0 would read as success.
    const auto* internal = dynamic_cast<const MErrorInternal*>(root);
    const int code = internal ? internal->GetCode() : 4;
    return code != 0 ? code : 4;
  }
  return 4;
}
