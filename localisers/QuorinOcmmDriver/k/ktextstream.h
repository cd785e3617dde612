// Helpers of the K text readers on an 8-bit input stream that can be positioned: skipping white
// space and comments ("//" to the line end, "/*" to "*/") and matching literal text. Each does
// nothing on a stream that is already failed or at its end.
#pragma once

#include <istream>
#include <string>

// A literal to be matched exactly (case-sensitively): one character or a whole text.
struct KTextLiteral {
  KTextLiteral(char c) : text(1, c) {}
  KTextLiteral(std::string literal) : text(std::move(literal)) {}
  KTextLiteral(const char* literal) : text(literal) {}

  std::string text;
};

// White space and the character 26 (Ctrl-Z).
void SkipWhiteSpace(std::istream& in);
// Up to and including the next line feed, or to the end.
void SkipLineComment(std::istream& in);
// With the input just after a "/*": up to and including the next "*/"; when the input ends
// first, the input is put back before the "/*" and the stream fails.
void SkipBlockComment(std::istream& in);
// Runs of white space, Ctrl-Z and comments; a "/" followed by anything else is consumed and ends
// the skipping.
void SkipWhiteSpaceAndComments(std::istream& in);
// After white space and comments, the literal's characters one by one (a run of white space in
// the literal matches any run of white space and comments); on a full match the input stands
// after it, otherwise it is put back to where the comparison began and the stream fails.
std::istream& MatchLiteral(std::istream& in, const KTextLiteral& literal);
// Whether MatchLiteral would match; the input and its state stay as they were.
bool PeekLiteral(std::istream& in, const KTextLiteral& literal);
// MatchLiteral tried at each position from here on; at the end of the input the input is put
// back to where the search began and the stream fails.
std::istream& FindLiteral(std::istream& in, const KTextLiteral& literal);

// Whether c is white space for the K readers: space, tab, line feed, vertical tab, form feed,
// carriage return.
inline bool IsKWhiteSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
