// The range list and its text form.
#include "localisers/QuorinOcmmDriver/k/krangelist.h"

#include "localisers/QuorinOcmmDriver/k/ktextstream.h"

namespace {

// The ranges of a "(" ... ")" text after its "("; false at the first fault.
bool ReadRanges(std::istream& in, KRangeList& list) {
  // Accepts "()" as a list without ranges; the loop below needs at least one.
  if (PeekLiteral(in, ')')) return !MatchLiteral(in, ')').fail();
  for (;;) {
    int start = 0, length = 0;
    if (!(in >> start) || MatchLiteral(in, ':').fail() || !(in >> length)) return false;
    // Turns the 1-based start of the text into a 0-based one: 10 becomes 9. Zero and negative
    // starts are kept as they are. The 256th range makes Add fail and with it the whole text.
    if (!list.Add(start > 0 ? start - 1 : start, length)) return false;
    if (PeekLiteral(in, ',')) MatchLiteral(in, ',');
    if (PeekLiteral(in, ')')) return !MatchLiteral(in, ')').fail();
  }
}

}  // namespace

bool KRangeList::Add(int start, int length) {
  if (GetCount() == kMaxRanges) return false;
  m_ranges.push_back(Range{start, length});
  // The total of 32-bit lengths wraps as the 32-bit sum it is.
  m_total =
      static_cast<int>(static_cast<unsigned int>(m_total) + static_cast<unsigned int>(length));
  return true;
}

void KRangeList::Clear() {
  m_ranges.clear();
  m_total = 0;
}

std::ostream& operator<<(std::ostream& out, const KRangeList& list) {
  if (list.GetCount() == 0) return out;
  out << '(';
  for (int i = 0; i < list.GetCount(); ++i) {
    const KRangeList::Range& range = list.GetRanges()[i];
    // The 1LL makes the sum 64 bits wide, so the largest int start, 2147483647, is written as
    // 2147483648 instead of overflowing.
    out << (i > 0 ? ", " : "") << range.start + 1LL << ':' << range.length;
  }
  return out << ')';
}

std::istream& operator>>(std::istream& in, KRangeList& list) {
  list.Clear();
  // The ranges are collected apart, so a fault halfway through leaves the caller's list empty, not
  // partly filled.
  KRangeList read;
  bool ok;
  if (PeekLiteral(in, '(')) {
    ok = !MatchLiteral(in, '(').fail() && ReadRanges(in, read);
  } else {
    int count = 0;
    // The number extraction skips white space but knows nothing of comments, so these are skipped
    // first.
    SkipWhiteSpaceAndComments(in);
    ok = static_cast<bool>(in >> count);
    // The list is new and empty here, so Add cannot reach its limit.
    if (ok) read.Add(0, count);
  }
  if (!ok) {
    in.setstate(std::ios::failbit);
    return in;
  }
  list = std::move(read);
  return in;
}
