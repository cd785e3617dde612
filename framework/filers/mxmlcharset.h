// Character conversions of the XML document. The document text is in the process's multibyte
// code page, which is UTF-8 on this system; files are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Reads one UTF-8 character at p (p < end) and moves p past it. Returns the code, or -1 for an
// invalid sequence: a bad lead byte (consumed), or a byte without the top bit where a
// continuation is due (not consumed), or a sequence cut off by end.
int DecodeUtf8(const char*& p, const char* end);

// Writes code as 1 to 4 UTF-8 bytes into buffer (which has room for 4); with a null buffer it
// only counts. Returns the byte count.
int EncodeUtf8(int code, char* buffer);

// UTF-8 to the process code page: invalid sequences and codes the code page lacks (surrogates,
// codes above 0x10FFFF) become "?" and are counted into *replaced when given.
std::string Utf8ToLocal(std::string_view text, int* replaced = nullptr);

// The process code page to UTF-8; an invalid byte becomes "?".
std::string LocalToUtf8(std::string_view text);

// Converts at most byteCount bytes of src, stopping after a zero byte (written as the
// terminating unit); a sequence cut off by byteCount is not converted, invalid sequences become
// "?", codes from 0x10000 up become surrogate pairs. With a null dst, returns the units needed;
// otherwise writes at most dstSize units (never half a pair) and returns the bytes consumed.
int Utf8ToUtf16(const char* src, int byteCount, char16_t* dst, int dstSize);

// Converts src up to its zero unit into dst of dstSize bytes: a surrogate pair becomes one code,
// an unpaired surrogate "?"; a character that does not fit whole ends the conversion; the
// terminating zero is written when there is room. Returns the bytes written without it; with a
// null dst, the bytes needed.
int Utf16ToUtf8(const char16_t* src, char* dst, int dstSize);

// One code to one or two UTF-16 units (units has room for 2); returns the unit count, 0 for a
// code that has no UTF-16 form.
int CodePointToUtf16(int code, char16_t* units);

// Reads one character at p and moves p past it; -1 for an unpaired surrogate (a high surrogate
// followed by a zero unit included, which is not consumed).
int Utf16ToCodePoint(const char16_t*& p);
