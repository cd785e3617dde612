/*
 * Reads the rest of a text file into an MString and writes an MString out, through one C stream
 * that the object holds from Open until the next Open or its destruction. The constructor only
 * fixes the file name and the stream mode; Open must succeed before WriteString, while ReadString
 * without a stream yields an empty text. Reading gathers the raw bytes first and converts them in
 * one go, so a character split across two blocks stays whole. In the wide build the bytes pass
 * through DecodeUtf8 and EncodeUtf8, which use no object state.
 */
#include "framework/core/mtextfile.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"
#include "platform/files/text_file.h"

namespace {

constexpr std::size_t kBlock = 1024;
// 64 MiB, the most ReadString reserves up front; a longer file still reads completely, as the
// appends grow the buffer.
constexpr std::size_t kReserveLimit = std::size_t(1) << 26;

const char* OpenModeOf(int mode) {
  switch (mode) {
    case MTextFile::kRead:
      return "r";
    case MTextFile::kWrite:
      return "w";
    case MTextFile::kAppend:
      return "a";
    default:
      return nullptr;
  }
}

bool IsContinuation(unsigned char b) { return (b & 0x80) != 0; }

// Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and
// 0xDE00. A four-byte lead can carry values up to 0x1FFFFF, hence the first test.
void AppendCodePoint(std::u16string& text, char32_t cp) {
  if (cp > 0x10FFFF) {
    text += u'?';
  } else if (cp > 0xFFFF) {
    cp -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (cp >> 10));
    text += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    text += static_cast<char16_t>(cp);
  }
}

}  // namespace

MTextFile::MTextFile(const MString& fileName, int mode)
    : m_file(nullptr), m_openMode(OpenModeOf(mode)), m_fileName(fileName) {
  if (!m_openMode) ThrowError(_T("MTextFile"), _T("MTextFile"), _T("InvalidMode"));
}

MTextFile::~MTextFile() {
  if (m_file) std::fclose(m_file);
}

bool MTextFile::Open() {
  // A second Open starts over on a fresh stream; in mode kWrite that empties the file again.
  if (m_file) std::fclose(m_file);
  const std::string path = platform::ToTString<char>(
      std::basic_string_view<TCHAR>(m_fileName, static_cast<std::size_t>(m_fileName.GetLength())));
  m_file = platform::OpenFile(std::string_view(path), std::string_view(m_openMode));
  return m_file != nullptr;
}

void MTextFile::ReadString(MString& text) {
  std::string bytes;
  if (m_file) {
    const long start = std::ftell(m_file);
    // A stream that cannot seek fails here and simply gets no reservation; the read loop does not
    // depend on it.
    if (start >= 0 && std::fseek(m_file, 0, SEEK_END) == 0) {
      const long end = std::ftell(m_file);
      // Back to where the caller stood, since only the rest of the file is wanted.
      std::fseek(m_file, start, SEEK_SET);
      // A guide only: what a stream that is not a plain file reports is not trusted further.
      if (end > start) bytes.reserve(std::min<std::size_t>(end - start, kReserveLimit));
    }
    char block[kBlock];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, kBlock, m_file)) > 0) bytes.append(block, n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    // Raising here leaves text unchanged.
    if (std::ferror(m_file)) RaiseFileError(_T("ReadString"), _T("FileBad"));
  }
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  text = DecodeUtf8(bytes).c_str();
#else
  text = bytes.c_str();
#endif
}

void MTextFile::WriteString(const MString& text) {
  if (!m_file) RaiseFileError(_T("WriteString"), _T("FileFail"));
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  const std::string bytes =
      EncodeUtf8(std::u16string_view(text, static_cast<std::size_t>(text.GetLength())));
#else
  const std::string bytes(text, static_cast<std::size_t>(text.GetLength()));
#endif
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
  // fwrite may only have filled the stream's buffer. The flush brings a full disk to light here,
  // because the destructor ignores what fclose returns.
  if (!written || std::fflush(m_file) != 0) RaiseFileError(_T("WriteString"), _T("FileFail"));
}

void MTextFile::RaiseFileError(const TCHAR* method, const TCHAR* error) const {
  MErrorFileWrite raised(_T("MTextFile"), method, error);
  raised.AddParameter(_T("filename"), m_fileName);
  ThrowException(MException(raised));
}

std::u16string MTextFile::DecodeUtf8(const std::string& bytes) {
  std::u16string text;
  // Enough for any input: no byte yields more than one unit, and four bytes yield at most two.
  text.reserve(bytes.size());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead == 0) break;
    if (lead < 0x80) {
      text += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The lead byte gives the length and the top bits, and each further byte adds six: C3 A9
    // starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
    } else {
      // 11111xxx, or a continuation byte where a character should start.
      text += u'?';
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k < length && i + k < size && IsContinuation(static_cast<unsigned char>(bytes[i + k]))) {
      cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      ++k;
    }
    // A sequence cut short gives a single '?', and the byte that stopped it is read next as a
    // lead: C3 41 becomes "?A".
    if (k < length) {
      text += u'?';
    } else {
      AppendCodePoint(text, cp);
    }
    i += k;
  }
  return text;
}

std::string MTextFile::EncodeUtf8(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // The length test comes before text[i + 1] is read, so a high surrogate at the very end
      // counts as unpaired.
      const bool paired = cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
      if (!paired) {
        bytes += '?';
        continue;
      }
      // Takes the second unit as well: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      bytes += static_cast<char>(cp);
    } else if (cp < 0x800) {
      bytes += static_cast<char>(0xC0 | (cp >> 6));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // For example 0x20AC is written as E2 82 AC.
      bytes += static_cast<char>(0xE0 | (cp >> 12));
      bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (cp >> 18));
      bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return bytes;
}
