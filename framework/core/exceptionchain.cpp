/*
 * Turns an exception chain into an XML document and back through the tagged filers, and registers
 * the reader as MException's chain decoder when the module loads. The two public functions empty
 * their output, delegate to a template and turn a thrown MException into false.
 */
#include "framework/core/exceptionchain.h"

#include <concepts>

#include "framework/filers/mfilertagged.h"
#if __has_include("framework/filers/mtaggedxmlfiler.h")
#include "framework/filers/mtaggedxmlfiler.h"
#endif
#if __has_include("framework/filers/mtaggedxmlfilerin.h")
#include "framework/filers/mtaggedxmlfilerin.h"
#endif

// The tagged XML filers may be declared in the headers above; without them no chain can be
// written or read. The templates below pick them up when they are complete.
class MOutFilerTaggedXml;
class MInFilerTaggedXml;

namespace {

constexpr TCHAR kRoot[] = _T("ExceptionChain");
constexpr TCHAR kChainTag[] = _T("Exception");

template <class Writer = MOutFilerTaggedXml>
bool WriteWith(const MException& chain, MString& document) {
  // The filer is a template parameter so that a type left incomplete makes this condition false
  // and selects the other branch, where naming it directly would not compile.
  if constexpr (requires(Writer& w, MString* text) {
                  Writer(MString(), MString());
                  { w.GetDocument(text) } -> std::convertible_to<bool>;
                  MFilerTagged(nullptr, &w);
                }) {
    Writer writer{MString(kRoot), MString()};
    MFilerTagged filer(nullptr, &writer);
    if (!chain.WriteImpTagged(filer, MString(kChainTag))) return false;
    MString text;
    if (!writer.GetDocument(&text)) return false;
    document = text;
    return true;
  } else {
    return false;
  }
}

template <class Reader = MInFilerTaggedXml>
bool ReadWith(const MString& document, MException& chain) {
  if constexpr (requires(Reader& r) {
                  Reader(document, MString(), MString());
                  MFilerTagged(&r, nullptr);
                }) {
    Reader reader{document, MString(kRoot), MString()};
    // Validity is asked only of a reader that offers IsValid; for one without it, ReadImpTagged
    // alone decides.
    if constexpr (requires { reader.IsValid(); }) {
      if (!reader.IsValid()) return false;
    }
    MFilerTagged filer(&reader, nullptr);
    // Read into a local, so a read that fails halfway leaves the caller's chain empty.
    MException read;
    if (!read.ReadImpTagged(filer, MString(kChainTag))) return false;
    chain = read;
    return true;
  } else {
    return false;
  }
}

}  // namespace

bool WriteExceptionChain(const MException& chain, MString& document) {
  // Emptied up front, so a false result comes with an empty document. Exceptions other than
  // MException pass through to the caller.
  document = MString();
  try {
    return WriteWith(chain, document);
  } catch (const MException&) {
    document = MString();
    return false;
  }
}

bool ReadExceptionChain(const MString& document, MException& chain) {
  chain = MException();
  // An empty document is refused before a reader is built.
  if (document.GetLength() == 0) return false;
  try {
    return ReadWith(document, chain);
  } catch (const MException&) {
    chain = MException();
    return false;
  }
}

void InstallExceptionChainDecoder() { MException::SetChainDecoder(&ReadExceptionChain); }

namespace {

// Carried chains are decoded from module start-up on.
const bool g_decoderInstalled = (InstallExceptionChainDecoder(), true);

}  // namespace
