// Loads arbitrary bytes as an XML file: the declared encoding decides whether the bytes are
// taken as UTF-8 (and converted) or as they stand. A document that loads saves and loads again
// to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/mstring.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mxmldocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "xml_load");
  if (path.GetLength() == 0) return 0;
  MXmlDocument document;
  if (!document.Load(static_cast<const TCHAR*>(path))) return 0;
  const MString saved = path + _T(".saved");
  if (!document.Save(static_cast<const TCHAR*>(saved))) std::abort();
  MXmlDocument again;
  if (!again.Load(static_cast<const TCHAR*>(saved)) ||
      again.GetDocument() != document.GetDocument()) {
    std::abort();
  }
  return 0;
}
