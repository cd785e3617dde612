// Measured values: assignment between like kinds and the text form.
#include "localisers/QuorinOcmmDriver/k/kvalue.h"

#include <initializer_list>
#include <new>
#include <sstream>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivem.h"

namespace {

// Converts measured values to and from text and carries out assignment between them. WriteOn and
// ReadFrom attach a KArchiveM to a stream and pass the fields through it one by one: value and
// quality must succeed, whereas a status or intensity bound that cannot be read is logged and
// becomes 0. Assignment is dispatched twice: AssignFrom calls AssignTo on the source with the
// destination as argument, so the source's class picks the override and the destination's class
// the overload. Unlike kinds end in the base class versions, which only report an error.
enum : int {
  kAssign1D = 107500,
  kAssign3D = 107501,
  kAssign6D = 107502,
  kAssignCentroid = 107503,
  kAssignTime = 107504,
  // Centroid and time values share these two codes, so the code alone does not tell which of the
  // two kinds failed.
  kCentroidOrTimeRead = 107400,
  kCentroidOrTimeWrite = 107401,
  kRead1D = 107600,
  kWrite1D = 107601,
  kRead3D = 107700,
  kBadDimension3D = 107701,
  kWrite3D = 107702,
  kRead6D = 107800,
  kBadDimension6D = 107801,
  kNotFrame = 107802,
  kWrite6D = 107803,
};

// Allowed distance of a frame's determinant from 1: 0.95 passes, 1.2 is refused, and so is a
// mirrored frame with -1.
constexpr double kFrameTolerance = 0.1;
// Must match the size of KValueTime::Bytes, because the loops in KValueTime::ReadFrom index both
// arrays up to it.
constexpr int kTimeBytes = 8;

// One assignment a line: a line feed before the first occurrence of each name.
std::string OneAssignmentALine(std::string text, std::initializer_list<const char*> names) {
  // Each search starts at the front, so the fields may come in a different order than the names.
  // find matches substrings too: a new field name must not occur inside another one, or the line
  // feed lands in the wrong place.
  for (const char* name : names) {
    const std::size_t at = text.find(name);
    // An absent name is skipped, since inserting at npos would throw.
    if (at != std::string::npos) text.insert(at, "\n");
  }
  return text;
}

// A read failure that is dismissed: logged, and the field takes its fallback.
void Dismiss(int code, int group, const void* value) {
  // Without a logger the failure passes silently. __LINE__ is the same for every caller, so code,
  // group and value tell the events apart.
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kDismissedError, code, 0, group, __LINE__, value);
  }
}

// The fields every kind ends with: status (INT, 0 when missing) and the timestamp (LONG,
// written only).
int WriteTail(KArchiveM& archive, int status, int timestamp) {
  if (const int code = archive.WriteObject("status", status)) return code;
  // The cast selects the long overload, which makes the field a LONG; a plain int would be written
  // as status is.
  return archive.WriteObject("timestamp", static_cast<long>(timestamp));
}

// A failure ends here and is not returned, so a text without a status still counts as read.
int ReadStatus(KArchiveM& archive, int group, const void* value) {
  int status = 0;
  if (const int code = archive.ReadObject("status", &status)) Dismiss(code, group, value);
  return status;
}

// Copies by range, so zero bytes are kept and do not end the string.
std::string Chars(const KValueTime::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Reached when the source's class has no override for the destination's kind. Example: AssignFrom
// on a KValue1D with a KValue3D as source calls the 3D object's AssignTo(KValue1D&), which is
// inherited from here and gives 107500.
int KValue::AssignTo(KValue1D&) const { return K_ROOT_ERROR(kAssign1D, this); }
int KValue::AssignTo(KValue3D&) const { return K_ROOT_ERROR(kAssign3D, this); }
int KValue::AssignTo(KValue6D&) const { return K_ROOT_ERROR(kAssign6D, this); }
int KValue::AssignTo(KValueCentroid&) const { return K_ROOT_ERROR(kAssignCentroid, this); }
int KValue::AssignTo(KValueTime&) const { return K_ROOT_ERROR(kAssignTime, this); }

KValue* KValue1D::Clone() const { return new (std::nothrow) KValue1D(*this); }

int KValue1D::AssignTo(KValue1D& destination) const {
  // The implicit assignment covers the base class as well, so status and timestamp travel with
  // value and quality.
  destination = *this;
  return 0;
}

int KValue1D::WriteOn(std::ostream& stream) const {
  KArchiveM archive;
  archive.SelectOutputStream(&stream);
  // The || chain fixes the order of the fields in the text and stops at the first failure.
  if (archive.WriteObject("value", m_value) || archive.WriteObject("quality", m_quality) ||
      WriteTail(archive, m_status, m_timestamp)) {
    return K_CASCADE_ERROR(kWrite1D, this);
  }
  return 0;
}

int KValue1D::ReadFrom(std::string text, int timestamp) {
  // The archive is given only a pointer to the stream, so the stream is declared first and
  // outlives it.
  std::istringstream in(OneAssignmentALine(std::move(text), {"value", "quality", "status"}));
  KArchiveM archive;
  archive.SelectInputStream(&in);
  if (archive.ReadObject("value", &m_value) || archive.ReadObject("quality", &m_quality)) {
    return K_CASCADE_ERROR(kRead1D, this);
  }
  // Integer division drops the last two digits, giving the block of the kind's codes: 107600 stays
  // 107600, and 107699 would give it too.
  m_status = ReadStatus(archive, kRead1D / 100 * 100, this);
  // Set last, so a read that returned early has not changed the timestamp.
  m_timestamp = timestamp;
  return 0;
}

KValue* KValue3D::Clone() const { return new (std::nothrow) KValue3D(*this); }

int KValue3D::AssignTo(KValue3D& destination) const {
  destination = *this;
  return 0;
}

int KValue3D::WriteOn(std::ostream& stream) const {
  KArchiveM archive;
  archive.SelectOutputStream(&stream);
  // The cast to the base class selects the matrix overload, so the vector is written as a matrix.
  if (archive.WriteObject("value", static_cast<const FltMatrix*>(&m_value)) ||
      archive.WriteObject("quality", m_quality) || WriteTail(archive, m_status, m_timestamp)) {
    return K_CASCADE_ERROR(kWrite3D, this);
  }
  return 0;
}

int KValue3D::ReadFrom(std::string text, int timestamp) {
  std::istringstream in(OneAssignmentALine(std::move(text), {"value", "quality", "status"}));
  KArchiveM archive;
  archive.SelectInputStream(&in);
  // Read into a general matrix first, because the text may hold three or four rows; m_value is set
  // only once the dimensions fit.
  FltMatrix read;
  if (archive.ReadObject("value", &read)) return K_CASCADE_ERROR(kRead3D, this);
  if ((read.GetRows() != 3 && read.GetRows() != 4) || read.GetColumns() != 1) {
    return K_ROOT_ERROR(kBadDimension3D, this);
  }
  // Three rows are taken as a point. With four, the coordinates are divided by w: (2, 4, 6, 2)
  // becomes (1, 2, 3, 1). A w of exactly 0 marks a direction, which is kept undivided.
  const double w = read.GetRows() == 4 ? read(3, 0) : 1.0;
  if (w == 0.0) {
    m_value = Vector(read(0, 0), read(1, 0), read(2, 0), 0.0);
  } else {
    m_value = Vector(read(0, 0) / w, read(1, 0) / w, read(2, 0) / w, 1.0);
  }
  if (archive.ReadObject("quality", &m_quality)) return K_CASCADE_ERROR(kRead3D, this);
  m_status = ReadStatus(archive, kRead3D / 100 * 100, this);
  m_timestamp = timestamp;
  return 0;
}

KValue* KValue6D::Clone() const { return new (std::nothrow) KValue6D(*this); }

int KValue6D::AssignTo(KValue6D& destination) const {
  destination = *this;
  return 0;
}

int KValue6D::WriteOn(std::ostream& stream) const {
  KArchiveM archive;
  archive.SelectOutputStream(&stream);
  if (archive.WriteObject("value", static_cast<const FltMatrix*>(&m_value)) ||
      archive.WriteObject("quality", m_quality) || WriteTail(archive, m_status, m_timestamp)) {
    return K_CASCADE_ERROR(kWrite6D, this);
  }
  return 0;
}

int KValue6D::ReadFrom(std::string text, int timestamp) {
  std::istringstream in(OneAssignmentALine(std::move(text), {"value", "quality", "status"}));
  KArchiveM archive;
  archive.SelectInputStream(&in);
  if (archive.ReadObject("value", static_cast<FltMatrix*>(&m_value))) {
    return K_CASCADE_ERROR(kRead6D, this);
  }
  // Has to come before the element tests below, which index row 3.
  if (m_value.GetRows() != 4 || m_value.GetColumns() != 4) {
    return K_ROOT_ERROR(kBadDimension6D, this);
  }
  if (m_value(3, 0) != 0.0 || m_value(3, 1) != 0.0 || m_value(3, 2) != 0.0 ||
      !m_value.HasUnitDeterminant(kFrameTolerance)) {
    return K_ROOT_ERROR(kNotFrame, this);
  }
  // Done after the determinant test, so that only a block already close to a rotation is adjusted.
  OrthonormaliseRotation(m_value);
  if (archive.ReadObject("quality", &m_quality)) return K_CASCADE_ERROR(kRead6D, this);
  m_status = ReadStatus(archive, kRead6D / 100 * 100, this);
  m_timestamp = timestamp;
  return 0;
}

KValue* KValueTime::Clone() const { return new (std::nothrow) KValueTime(*this); }

int KValueTime::AssignTo(KValueTime& destination) const {
  destination = *this;
  return 0;
}

int KValueTime::WriteOn(std::ostream& stream) const {
  KArchiveM archive;
  archive.SelectOutputStream(&stream);
  // Named locals keep the characters alive while WriteArray reads them through data().
  const std::string value = Chars(m_value), quality = Chars(m_quality);
  if (archive.WriteArray("value", value.data(), kTimeBytes) ||
      archive.WriteArray("quality", quality.data(), kTimeBytes) ||
      WriteTail(archive, m_status, m_timestamp)) {
    return K_CASCADE_ERROR(kCentroidOrTimeWrite, this);
  }
  return 0;
}

int KValueTime::ReadFrom(std::string text, int timestamp) {
  std::istringstream in(OneAssignmentALine(std::move(text), {"value", "quality", "status"}));
  KArchiveM archive;
  archive.SelectInputStream(&in);
  // Filled as char and copied to the members only after a successful read, since the buffers start
  // uninitialised.
  char value[kTimeBytes], quality[kTimeBytes];
  if (archive.ReadFixedArray("value", value, kTimeBytes)) {
    return K_CASCADE_ERROR(kCentroidOrTimeRead, this);
  }
  // The cast undoes a signed char: a byte 0xFF held as -1 becomes 255 again.
  for (int i = 0; i < kTimeBytes; ++i) m_value[i] = static_cast<std::uint8_t>(value[i]);
  if (archive.ReadFixedArray("quality", quality, kTimeBytes)) {
    return K_CASCADE_ERROR(kCentroidOrTimeRead, this);
  }
  for (int i = 0; i < kTimeBytes; ++i) m_quality[i] = static_cast<std::uint8_t>(quality[i]);
  m_status = ReadStatus(archive, kCentroidOrTimeRead / 100 * 100, this);
  m_timestamp = timestamp;
  return 0;
}

KValue* KValueCentroid::Clone() const { return new (std::nothrow) KValueCentroid(*this); }

int KValueCentroid::AssignTo(KValueCentroid& destination) const {
  destination = *this;
  return 0;
}

int KValueCentroid::WriteOn(std::ostream& stream) const {
  KArchiveM archive;
  archive.SelectOutputStream(&stream);
  if (archive.WriteObject("value", m_value) || archive.WriteObject("quality", m_quality) ||
      archive.WriteObject("minIntensity", static_cast<unsigned short>(m_minIntensity)) ||
      archive.WriteObject("maxIntensity", static_cast<unsigned short>(m_maxIntensity)) ||
      WriteTail(archive, m_status, m_timestamp)) {
    return K_CASCADE_ERROR(kCentroidOrTimeWrite, this);
  }
  return 0;
}

int KValueCentroid::ReadFrom(std::string text, int timestamp) {
  std::istringstream in(OneAssignmentALine(
      std::move(text), {"value", "quality", "minIntensity", "maxIntensity", "status"}));
  KArchiveM archive;
  archive.SelectInputStream(&in);
  if (archive.ReadObject("value", &m_value) || archive.ReadObject("quality", &m_quality)) {
    return K_CASCADE_ERROR(kCentroidOrTimeRead, this);
  }
  const int group = kCentroidOrTimeRead / 100 * 100;
  // A temporary of the type the archive reads; the members take its value only after a failure has
  // been turned into 0.
  unsigned short bound = 0;
  if (const int code = archive.ReadObject("minIntensity", &bound)) {
    Dismiss(code, group, this);
    // Makes the fallback 0 whatever the failed call left in bound.
    bound = 0;
  }
  m_minIntensity = bound;
  bound = 0;
  if (const int code = archive.ReadObject("maxIntensity", &bound)) {
    Dismiss(code, group, this);
    bound = 0;
  }
  m_maxIntensity = bound;
  m_status = ReadStatus(archive, group, this);
  m_timestamp = timestamp;
  return 0;
}
