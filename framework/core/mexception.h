// MException: the exception thrown everywhere, an owned chain of errors. Position 0 is the root
// cause, the last position the outermost layer. Catch it by reference.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mstring.h"

class MFilerTagged;

class MException {
 public:
  // Decodes the chain text an error carries (a chain document) into chain; false when the
  // text is not a readable chain. Installed by the chain-document code at module start-up;
  // without one, carried chains add nothing.
  using ChainDecoder = bool (*)(const MString& chainText, MException& chain);
  static void SetChainDecoder(ChainDecoder decoder);

  MException();
  explicit MException(const MError& error);
  MException(const MException& other);
  MException& operator=(const MException& other);
  ~MException();

  // Appends the errors of error's carried chain (root cause first), then a clone of error.
  void Add(const MError& error);
  // Appends a clone of error (a null entry when the clone fails).
  void Append(const MError& error);
  int GetCount() const { return static_cast<int>(m_chain.size()); }
  // The error at position (0 = root cause); null outside the chain or for a null entry.
  const MError* GetError(int position) const;

  // The chain under tag: one "Error" group per error, root cause first.
  bool WriteImpTagged(MFilerTagged& filer, const MString& tag) const;
  // Replaces the chain with the errors read (plain MErrors); the result is the AND of the
  // group's begin and end.
  bool ReadImpTagged(MFilerTagged& filer, const MString& tag);

 private:
  std::vector<std::unique_ptr<MError>> m_chain;
};

// Each builds the error named MakeErrorName (className, method, error) and throws.
[[noreturn]] void ThrowError(const TCHAR* className, const TCHAR* method, const TCHAR* error);
// Throws a copy of cause with the new error added on top.
[[noreturn]] void ThrowCascadedError(const MException& cause, const TCHAR* className,
                                     const TCHAR* method, const TCHAR* error);
[[noreturn]] void ThrowException(const MException& exception);
// Throws a chain of one MErrorOutOfMemory.
[[noreturn]] void ThrowOutOfMemory();
// Throws a chain of one MErrorInternal with code; CheckInternalError raises nothing for 0.
[[noreturn]] void ThrowInternalError(int code);
void CheckInternalError(int code);

// Status number of a caught exception, judged by its root cause: 1 bad input, 2 out of memory,
// 5 user break, an internal error's own code (4 for code 0, which would read as success),
// 4 any other error, 3 without an error at position 0.
int ErrorStatusFromException(const MException& exception);
