/*
 * Holds the scan lines of a plate qualification behind one mutex, so that one thread can append
 * stripes while others read, sort or clear them. Accessors check their indices after taking the
 * lock, because the number of lines can change until then. Readers either copy data out under the
 * lock or, with GetStripeAt, return a pointer into the lines.
 */
#include "api/QuorinApi/mplatequalificationdata.h"

MPlateQualificationData::MPlateQualificationData() {
  m_lines.SetGrowBy(1);
  m_lines.SetGrowthFactor(0.0f);
}

int MPlateQualificationData::GetLineCount() const {
  MMutexLock lock(m_mutex);
  return m_lines.GetSize();
}

bool MPlateQualificationData::AddStripe(int line, const MScanStripe2D& stripe) {
  if (line < 0) return false;
  MMutexLock lock(m_mutex);
  if (line >= m_lines.GetSize()) m_lines.SetSize(line + 1);
  m_lines.GetAt(line).Append(stripe);
  return true;
}

bool MPlateQualificationData::SortLine(int line, const MArray<LONG, LONG>& permutation) {
  MMutexLock lock(m_mutex);
  return IsLine(line) && m_lines.GetAt(line).Permute(permutation);
}

void MPlateQualificationData::ClearLine(int line) {
  MMutexLock lock(m_mutex);
  if (IsLine(line)) m_lines.GetAt(line).Clear();
}

bool MPlateQualificationData::HasVelocity() const {
  for (int i = 0; i < m_lines.GetSize(); ++i) {
    if (m_lines.GetAt(i).HasVelocity()) return true;
  }
  return false;
}

int MPlateQualificationData::GetPointCount(int line, int stripe) const {
  MMutexLock lock(m_mutex);
  if (!IsLine(line)) return 0;
  const MScanLine2D& scans = m_lines.GetAt(line);
  // An empty stripe and an index out of range both give 0, so the result does not tell them apart.
  return stripe >= 0 && stripe < scans.GetSize() ? scans.GetAt(stripe).GetSize() : 0;
}

int MPlateQualificationData::GetStripeCount(int line) const {
  MMutexLock lock(m_mutex);
  return IsLine(line) ? m_lines.GetAt(line).GetSize() : 0;
}

void MPlateQualificationData::GetLine(MScanLine2D& out, int line) const {
  MMutexLock lock(m_mutex);
  if (IsLine(line)) {
    out = m_lines.GetAt(line);
  } else {
    out.Clear();
  }
}

void MPlateQualificationData::GetStripe(MScanStripe2D& out, int line, int stripe) const {
  MMutexLock lock(m_mutex);
  if (IsLine(line)) {
    // Only the line index is checked here; the stripe index is passed on to the line.
    m_lines.GetAt(line).GetStripe(out, stripe);
  } else {
    out = MScanStripe2D();
  }
}

// The lock taken here ends with the return, but the pointer lives on. A caller must therefore hold
// GetMutex before the call and for as long as it uses the stripe; the re-entrant mutex lets this
// lock nest inside it.
const MScanStripe2D* MPlateQualificationData::GetStripeAt(int line, int stripe) const {
  MMutexLock lock(m_mutex);
  if (!IsLine(line)) return nullptr;
  const MScanLine2D& scans = m_lines.GetAt(line);
  return stripe >= 0 && stripe < scans.GetSize() ? &scans.GetAt(stripe) : nullptr;
}

// The width shares the mutex of the lines, so a caller holding it across several calls sees both
// unchanged.
double MPlateQualificationData::GetPlateWidth() const {
  MMutexLock lock(m_mutex);
  return m_plateWidth;
}

void MPlateQualificationData::SetPlateWidth(double width) {
  MMutexLock lock(m_mutex);
  m_plateWidth = width;
}
