// Helpers of the settings tests: tagged XML documents from UTF-8 text and back, the document
// text of a value written by its Write (filer, tag), and .cfg files in the test's folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace settings_test {

using testtext::T;

using testtext::Utf8;

inline const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A whole document with the root "MFilerTaggedXml" around body.
inline std::string Document(const std::string& body) {
  return std::string(kDeclaration) + "<MFilerTaggedXml>" + body + "</MFilerTaggedXml>";
}

// A reader over a document with the root "MFilerTaggedXml".
class XmlReader {
 public:
  explicit XmlReader(const std::string& document)
      : m_reader(T(document), T("MFilerTaggedXml")), m_filer(&m_reader, nullptr) {}
  MFilerTagged& Filer() { return m_filer; }
  bool IsValid() const { return m_reader.IsValid(); }

 private:
  MInFilerTaggedXml m_reader;
  MFilerTagged m_filer;
};

// The document text after write (filer) has run on a fresh writer; *result gets its result.
template <class Write>
std::string WrittenDocument(Write write, bool* result = nullptr) {
  MOutFilerTaggedXml writer(T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  const bool ok = write(filer);
  if (result != nullptr) *result = ok;
  MString text;
  writer.GetDocument(&text);
  return Utf8(text);
}

// The document text without line feeds, so that expectations can be written on one line.
inline std::string OneLine(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\n' && c != '\r') out += c;
  }
  return out;
}

// A file path in the test process's own folder.
inline std::string TestPath(const std::string& name) {
  const char* root = std::getenv("QUORIN_ROOT");
  return std::string(root != nullptr && *root ? root : "/tmp") + "/" + name;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// A sequential .cfg reader over text (lines ending in LF or CR LF).
class CfgReader {
 public:
  explicit CfgReader(const std::string& text, const std::string& name = "read.cfg")
      : m_path(TestPath(name)) {
    WriteFile(m_path, text);
    m_reader = std::make_unique<IInFilerTaggedAsciiSeq>(T(m_path));
    m_filer = std::make_unique<MFilerTagged>(m_reader.get(), nullptr);
  }
  MFilerTagged& Filer() { return *m_filer; }

 private:
  std::string m_path;
  std::unique_ptr<IInFilerTaggedAsciiSeq> m_reader;
  std::unique_ptr<MFilerTagged> m_filer;
};

// The .cfg text after write (filer) has run on a fresh writer; *result gets its result.
template <class Write>
std::string WrittenCfg(Write write, bool* result = nullptr) {
  const std::string path = TestPath("written.cfg");
  {
    IOutFilerTaggedAscii writer(T(path));
    MFilerTagged filer(nullptr, &writer);
    const bool ok = write(filer);
    if (result != nullptr) *result = ok;
  }
  return ReadFile(path);
}

}  // namespace settings_test
