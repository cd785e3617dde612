// Skipping and literal matching on K text streams.
#include "localisers/QuorinOcmmDriver/k/ktextstream.h"

namespace {

constexpr int kCtrlZ = 26;

// False at the end of the input as well as after a failure, which is what ends the skipping loops.
bool Usable(const std::istream& in) { return in.good(); }

// Back to position with the state cleared and then failed when fail is set.
void PutBack(std::istream& in, std::streampos position, bool fail) {
  // The order matters: seekg does nothing on a failed stream, so the state is cleared first and
  // the failure set only after the move.
  in.clear();
  in.seekg(position);
  if (fail) in.setstate(std::ios::failbit);
}

// Matches the literal at the current position, without skipping first.
bool MatchHere(std::istream& in, const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (IsKWhiteSpace(static_cast<unsigned char>(text[i]))) {
      while (i < text.size() && IsKWhiteSpace(static_cast<unsigned char>(text[i]))) ++i;
      SkipWhiteSpaceAndComments(in);
      if (in.fail()) return false;
      // Reaching the end while skipping is no mismatch in itself; if the literal goes on, the next
      // get() finds the end and decides.
      in.clear(in.rdstate() & ~std::ios::eofbit);
      continue;
    }
    const int c = in.get();
    // get() answers 0 to 255, so the literal's character is made unsigned; otherwise one above 127
    // could compare as negative and never match.
    if (c == std::char_traits<char>::eof() || c != static_cast<unsigned char>(text[i])) {
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace

void SkipWhiteSpace(std::istream& in) {
  while (Usable(in)) {
    // Only peeks, so the first character that is not skipped stays in the input.
    const int c = in.peek();
    if (c == std::char_traits<char>::eof() || !(IsKWhiteSpace(c) || c == kCtrlZ)) return;
    in.get();
  }
}

void SkipLineComment(std::istream& in) {
  while (Usable(in)) {
    const int c = in.get();
    if (c == '\n' || c == std::char_traits<char>::eof()) return;
  }
}

void SkipBlockComment(std::istream& in) {
  if (!Usable(in)) return;
  const std::streampos opening = in.tellg() - std::streamoff(2);
  int previous = 0;
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      PutBack(in, opening, true);
      return;
    }
    if (previous == '*' && c == '/') return;
    previous = c;
  }
}

void SkipWhiteSpaceAndComments(std::istream& in) {
  while (Usable(in)) {
    SkipWhiteSpace(in);
    if (!Usable(in) || in.peek() != '/') return;
    in.get();
    const int next = in.peek();
    if (next == '/') {
      in.get();
      SkipLineComment(in);
    } else if (next == '*') {
      in.get();
      SkipBlockComment(in);
    } else {
      return;
    }
  }
}

std::istream& MatchLiteral(std::istream& in, const KTextLiteral& literal) {
  if (in.fail()) return in;
  SkipWhiteSpaceAndComments(in);
  if (in.fail()) return in;
  // tellg() fails on a stream whose end-of-file bit is set, so the bit that skipping to the end
  // may have left is removed first.
  in.clear(in.rdstate() & ~std::ios::eofbit);
  // Taken after the skipping, so a mismatch leaves the white space and comments before it
  // consumed.
  const std::streampos start = in.tellg();
  if (!MatchHere(in, literal.text)) PutBack(in, start, true);
  return in;
}

bool PeekLiteral(std::istream& in, const KTextLiteral& literal) {
  if (!in.good()) return false;
  // Taken before MatchLiteral skips anything, so that is undone too. The stream was good on entry,
  // so clearing its state restores it.
  const std::streampos start = in.tellg();
  const bool found = !MatchLiteral(in, literal).fail();
  PutBack(in, start, false);
  return found;
}

std::istream& FindLiteral(std::istream& in, const KTextLiteral& literal) {
  if (!in.good()) return in;
  const std::streampos start = in.tellg();
  for (std::streampos attempt = start;;) {
    SkipWhiteSpaceAndComments(in);
    if (!in.fail()) {
      in.clear(in.rdstate() & ~std::ios::eofbit);
      if (MatchHere(in, literal.text)) return in;
    }
    // Goes back to where this attempt began, undoing its skipping and any partial match, then
    // moves on by a single character so that no starting position is passed over.
    PutBack(in, attempt, false);
    if (in.get() == std::char_traits<char>::eof()) {
      PutBack(in, start, true);
      return in;
    }
    attempt = in.tellg();
  }
}
