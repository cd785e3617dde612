// The GUID as the framework reads its text: the tagged "CLSID" form of MGuid and MGuidVersioned
// from a tagged XML document whose CLSID text comes from the data (the first byte even), or
// from a whole document (odd). What reads writes its text and reads back to the same GUID.
#include <cstddef>
#include <cstdint>

#include "framework/core/mguid.h"
#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/filers/mxmldocument.h"

namespace {

MString Document(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string escaped = MXmlDocument::EscapeText(text);
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><R>"
                          "<CLSID type=\"string\">" + escaped + "</CLSID></R></MFilerTaggedXml>";
  return fuzz_records::Text(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    fuzz_records::TaggedRecord<MGuidVersioned>(data + 1, size - 1);
    return 0;
  }
  const MString text = Document(data + 1, size - 1);
  MInFilerTaggedXml in(text, _T("MFilerTaggedXml"));
  MFilerTagged filer(&in, nullptr);
  MGuid guid;
  if (!guid.Read(filer, fuzz_records::kTag, MGuid())) return 0;
  const MString written = fuzz_records::TaggedForm(
      [&](MFilerTagged& f) { return guid.Write(f, fuzz_records::kTag); });
  MInFilerTaggedXml again(written, _T("MFilerTaggedXml"));
  MFilerTagged reader(&again, nullptr);
  MGuid back;
  if (!back.Read(reader, fuzz_records::kTag, MGuid()) || !(back == guid)) __builtin_trap();
  return 0;
}
