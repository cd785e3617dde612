/*
 * Holds the points of one scan stripe together with its header: frame numbers, flags, position
 * info, region of interest and field of view. The stripe is itself the point array, so the copying
 * methods treat points and header separately, and several move points only. Filters fill one
 * stripe from another. Binary reading goes from ReadBinary through ReadFields to ReadHeaderFields
 * and ReadPositionFields on a temporary stripe, which replaces this one only after the whole
 * record has been accepted. Points of the current version travel in encoded blocks, with ReadAhead
 * bridging to reading them one by one.
 */
#include "framework/scandata/mscanstripe2d.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/itemstatus.h"
#include "framework/core/mexception.h"
#include "framework/filers/mbinaryfilerbase.h"
#include "framework/math/marrayfiler.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mstripefilter.h"
#include "framework/math/mtransformaffine.h"
#include "framework/scandata/mscanstripepixel.h"

namespace {

// Machine locations are held to the tight rigid test and laser plane locations to the much looser
// validity test, both in the single setters and in SetPositionInfo.
constexpr double kRigidTolerance = 1e-10;
constexpr double kValidTolerance = 0.01;

// The quality bound is strict and the intensity bounds are inclusive: with both minimums at 10, a
// quality of 10 is refused and an intensity of 10 accepted. A NaN fails whichever bounds are
// active, since its comparisons are false.
bool IsAcceptedPoint(const MScanPoint2D& p, const MScanPointFilter& f) {
  const double quality = p.GetQuality();
  const double intensity = p.GetIntensity();
  return (f.GetMinQuality() <= 0.0 || quality > f.GetMinQuality()) &&
         (f.GetMinIntensity() < 0.0 || intensity >= f.GetMinIntensity()) &&
         (f.GetMaxIntensity() < 0.0 || intensity <= f.GetMaxIntensity());
}

bool PassesInfo(const MScanPoint2D& p, ULONG infoMode) {
  if (infoMode == 0) return true;
  return infoMode == 1 && p.IsInfoBit7();
}

// Compares exactly, without a tolerance, so a pose that is merely close to the identity counts as
// a real one.
bool IsIdentity(const MTransform3D& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (m(r, c) != (r == c ? 1.0 : 0.0)) return false;
    }
  }
  return true;
}

// The product is formed in 64 bits because three values per point can pass the range of int: 800
// million points need 2.4 billion doubles. A negative capacity is refused even for an empty
// stripe.
bool FitsBuffer(int capacity, int count, int perPoint) {
  return std::int64_t{capacity} >= std::int64_t{count} * perPoint;
}

// The current version's points pass in blocks of this many encoded points.
constexpr int kBlockPoints = 64;
constexpr std::size_t kPointSize = MScanPoint2D::kBinarySize;
// ReadPointBlocks calls GrowFor once per block, and GrowFor acts only when the index equals the
// array size. Growth in multiples of the block size makes each block start either inside the array
// with room for all its points or exactly at its end; otherwise an index could step over the size
// and the array would not grow.
static_assert(marray_filer::kReadChunk % kBlockPoints == 0,
              "a block read lies within the array's growth step");

// Serves the bytes a block read took beyond the points it could decode, then the filer's.
class ReadAhead : public MBinaryReader {
 public:
  // Keeps a reference, so the filer must outlive this reader.
  explicit ReadAhead(MFiler& filer) : m_filer(filer) {}

  // Copies the bytes, because they come from a block buffer that is gone once ReadPointBlocks
  // returns, while the reader is used after that.
  void Hold(const unsigned char* bytes, std::size_t n) {
    m_held.assign(bytes, bytes + n);
    m_at = 0;
  }
  bool Holds() const { return m_at < m_held.size(); }

 protected:
  bool Get(void* out, std::size_t n) override {
    if (out == nullptr) return false;
    auto* p = static_cast<unsigned char*>(out);
    // A request may straddle the seam: with 47 bytes held and 50 asked for, 47 come from the
    // buffer and 3 from the filer. The filer is read first, so a failure there leaves the held
    // bytes unconsumed.
    const std::size_t held = std::min(n, m_held.size() - m_at);
    if (held < n && !m_filer.ReadBytes(p + held, n - held)) return false;
    std::memcpy(p, m_held.data() + m_at, held);
    m_at += held;
    return true;
  }
  // The filer's remaining size is not known: strings are read in pieces, so that a corrupt
  // count fails at the end of the bytes instead of sizing a buffer.
  bool GetUnits(std::size_t count, std::u16string* units) override {
    constexpr std::size_t kPiece = 1 << 16;
    units->clear();
    while (units->size() < count) {
      const std::size_t at = units->size();
      const std::size_t piece = std::min(kPiece, count - at);
      // Memory grows by at most one piece before the bytes for it must arrive, so a count of
      // billions with little data behind it fails after 65536 units.
      units->resize(at + piece);
      if (!Get(units->data() + at, piece * sizeof(char16_t))) return false;
    }
    return true;
  }
  std::uint64_t Remaining() const override { return UINT64_MAX; }

 private:
  MFiler& m_filer;
  std::vector<unsigned char> m_held;
  std::size_t m_at = 0;
};

// Grows the array as ReadArrayBinary does: never further ahead of the points read than a
// growth step or the count already read.
void GrowFor(MArray<MScanPoint2D>& points, int i, int n) {
  if (i == points.GetSize()) {
    // Beyond the first chunk the step equals the index, so the size doubles each time up to n. A
    // corrupt count therefore cannot claim memory far ahead of the data that was really read. The
    // sum is taken in 64 bits because doubling could overflow int.
    const int step = std::max(i, marray_filer::kReadChunk);
    points.SetSize(static_cast<int>(std::min<std::int64_t>(n, std::int64_t{i} + step)));
  }
}

// Writes the count and then the encoded points back to back, so the block size leaves no trace in
// the record: 130 points go out as 64, 64 and 2.
bool WritePointBlocks(MFiler& filer, const MArray<MScanPoint2D>& points) {
  const int n = points.GetSize();
  if (!filer.WriteLong(n)) return false;
  unsigned char block[kBlockPoints * kPointSize];
  for (int i = 0; i < n; i += kBlockPoints) {
    const int k = std::min(kBlockPoints, n - i);
    for (int j = 0; j < k; ++j) points[i + j].EncodeBinary(block + j * kPointSize);
    if (!filer.WriteBytes(block, static_cast<std::size_t>(k) * kPointSize)) return false;
  }
  return true;
}

// Points i to n - 1 one by one from ahead, which holds the bytes already read.
bool ReadEachPoint(ReadAhead& ahead, MArray<MScanPoint2D>& points, int i, int n) {
  // Wraps the reader in a filer so that the point's own ReadBinary can run across the seam between
  // held bytes and the filer, whatever version each point has.
  MFiler held(&ahead, nullptr);
  for (; i < n; ++i) {
    GrowFor(points, i, n);
    if (!points[i].ReadBinary(held)) return false;
  }
  return true;
}

// The count and the points as ReadArrayBinary reads them, in blocks. From the first point of
// an older version on, the points are read one by one, and ahead holds what the last block
// read beyond them.
bool ReadPointBlocks(MFiler& filer, MArray<MScanPoint2D>& points, ReadAhead& ahead) {
  LONG n = 0;
  if (!filer.ReadLong(&n) || n < 0) return false;
  try {
    points.SetSize(0);
    unsigned char block[kBlockPoints * kPointSize];
    for (int i = 0; i < n;) {
      const int k = std::min(kBlockPoints, n - i);
      // Assumes the current point size for the whole block. Older points are shorter, so the block
      // may also take in bytes of the header fields that follow the points.
      if (!filer.ReadBytes(block, static_cast<std::size_t>(k) * kPointSize)) return false;
      GrowFor(points, i, n);
      for (int j = 0; j < k; ++j, ++i) {
        if (!points[i].DecodeBinary(block + j * kPointSize)) {
          // Here i is the index of the refused point and j its place in the block, so the held
          // bytes begin at its version byte. If point 70 is refused, j is 6 and the remaining 58
          // encoded sizes, 2726 bytes, are held.
          ahead.Hold(block + j * kPointSize, static_cast<std::size_t>(k - j) * kPointSize);
          return ReadEachPoint(ahead, points, i, n);
        }
      }
    }
    return true;
  } catch (const MException&) {
    // Growing the array can throw; the exception ends here as a plain failure with the points
    // emptied.
    points.RemoveAll();
    return false;
  } catch (const std::bad_alloc&) {
    points.RemoveAll();
    return false;
  }
}

}  // namespace

MScanStripe2D::MScanStripe2D(const MScanStripe2D& src) : Points(src) { CopyHeader(src); }

MScanStripe2D& MScanStripe2D::operator=(const MScanStripe2D& src) {
  if (&src != this) {
    // Copies the point array alone; the header follows in the next call.
    Copy(src, true);
    CopyHeader(src);
  }
  return *this;
}

// Takes only the points of src, with the listed header values from the arguments. The channel
// number, position info, region of interest and field of view of src are not carried over.
MScanStripe2D::MScanStripe2D(const MScanStripe2D& src, LONG imageNumber, LONG triggerNumber,
                             LONG pointType, double temperature, bool oriented)
    : m_temperature(temperature),
      m_imageNumber(imageNumber),
      m_triggerNumber(triggerNumber),
      m_pointType(pointType),
      m_bOriented(oriented),
      m_dFrequency(25.0) {
  Copy(src, true);
}

MScanStripe2D::MScanStripe2D(const MScanStripePixel& pixels) { SetFromPixels(pixels); }

void MScanStripe2D::CopyHeader(const MScanStripe2D& src) {
  CopyHeaderValues(src);
  m_regionOfInterest.Copy(src.m_regionOfInterest, true);
}

// Leaves out the region of interest, which ReadBinary moves or copies on its own to reuse its
// storage. A new plain header field belongs here, or copies, assignments and binary reads will
// lose it.
void MScanStripe2D::CopyHeaderValues(const MScanStripe2D& src) {
  m_positionInfo = src.m_positionInfo;
  m_temperature = src.m_temperature;
  m_imageNumber = src.m_imageNumber;
  m_channelNumber = src.m_channelNumber;
  m_triggerNumber = src.m_triggerNumber;
  m_pointType = src.m_pointType;
  m_bOriented = src.m_bOriented;
  m_bEALP = src.m_bEALP;
  m_bDLPC = src.m_bDLPC;
  m_iRSW = src.m_iRSW;
  m_dFrequency = src.m_dFrequency;
  m_fieldOfView = src.m_fieldOfView;
}

// Temperature, m_iRSW and the frequency are not touched and keep their values.
void MScanStripe2D::Clear() {
  SetSize(0);
  m_positionInfo.Reset();
  m_bOriented = false;
  m_bEALP = false;
  m_bDLPC = false;
  m_imageNumber = -1;
  m_triggerNumber = -1;
  m_channelNumber = 0;
  m_pointType = 0;
  m_regionOfInterest.SetSize(0);
  m_fieldOfView.Clear();
}

bool MScanStripe2D::AppendPoints(const MScanStripe2D& src) {
  Append(src);
  return true;
}

// Only points pass to the target; its header stays as it is in both cases.
bool MScanStripe2D::CopyPointsTo(MScanStripe2D& target, bool append) const {
  if (append) return target.AppendPoints(*this);
  target.Copy(*this, true);
  return true;
}

// Pixel points have no pose yet, so the position info is reset and the stripe marked as not
// oriented. The field of view is left alone, since nothing is taken for it from the pixels.
void MScanStripe2D::SetFromPixels(const MScanStripePixel& pixels) {
  const MArray<MScanPixel>& source = pixels.GetPixels();
  const int n = source.GetSize();
  SetSize(n);
  for (int i = 0; i < n; ++i) ElementAt(i) = MScanPoint2D(source[i]);
  m_positionInfo.Reset();
  m_imageNumber = pixels.GetImageNumber();
  m_triggerNumber = pixels.GetTriggerNumber();
  m_channelNumber = pixels.GetChannelNumber();
  m_temperature = pixels.GetTemperature();
  m_bEALP = pixels.GetEALP();
  m_bDLPC = pixels.GetDLPC();
  m_iRSW = pixels.GetRSW();
  m_dFrequency = pixels.GetFrequency();
  m_pointType = 1;
  m_bOriented = false;
  m_regionOfInterest.Copy(pixels.GetRegionOfInterest(), true);
}

// Returns the number of coordinates added, not the size of the target. The capacity is raised once
// up front so that the loop does not have to grow the array.
int MScanStripe2D::GetCoordinates(MArray<MPoint3D>& target, bool append) const {
  const int n = GetSize();
  if (!append) target.SetSize(0);
  if (target.GetCapacity() < target.GetSize() + n) target.SetCapacity(target.GetSize() + n);
  for (int i = 0; i < n; ++i) target.Add(ElementAt(i).GetCoordinate());
  return n;
}

// Returns the number of doubles written, three per point. A buffer that is too small gets nothing
// and yields 0, the same result as an empty stripe.
int MScanStripe2D::GetCoordinates(double* buffer, int capacity) const {
  const int n = GetSize();
  if (!FitsBuffer(capacity, n, 3)) return 0;
  for (int i = 0; i < n; ++i) {
    const MPoint3D& c = ElementAt(i).GetCoordinate();
    buffer[3 * i] = c.x;
    buffer[3 * i + 1] = c.y;
    buffer[3 * i + 2] = c.z;
  }
  return 3 * n;
}

int MScanStripe2D::GetQualities(double* buffer, int capacity) const {
  const int n = GetSize();
  if (!FitsBuffer(capacity, n, 1)) return 0;
  for (int i = 0; i < n; ++i) buffer[i] = ElementAt(i).GetQuality();
  return n;
}

int MScanStripe2D::GetIntensities(double* buffer, int capacity) const {
  const int n = GetSize();
  if (!FitsBuffer(capacity, n, 1)) return 0;
  for (int i = 0; i < n; ++i) buffer[i] = ElementAt(i).GetIntensity();
  return n;
}

int MScanStripe2D::GetEALPs(LONG* buffer, int capacity) const {
  const int n = GetSize();
  if (!FitsBuffer(capacity, n, 1)) return 0;
  for (int i = 0; i < n; ++i) buffer[i] = ElementAt(i).GetEALP();
  return n;
}

int MScanStripe2D::GetCaptureTimes(LONG* buffer, int capacity) const {
  const int n = GetSize();
  if (!FitsBuffer(capacity, n, 1)) return 0;
  // Fractions are cut off towards zero, so 12.9 gives 12, and times outside the range of LONG
  // saturate.
  for (int i = 0; i < n; ++i) buffer[i] = ScanTruncateToLong(ElementAt(i).GetRelativeCaptureTime());
  return n;
}

int MScanStripe2D::GetInfos(BYTE* buffer, int capacity) const {
  const int n = GetSize();
  if (!FitsBuffer(capacity, n, 1)) return 0;
  for (int i = 0; i < n; ++i) buffer[i] = ElementAt(i).GetInfo();
  return n;
}

int MScanStripe2D::GetIntensities(MArray<double, double>& target) const {
  const int n = GetSize();
  target.SetSize(n);
  for (int i = 0; i < n; ++i) target[i] = ElementAt(i).GetIntensity();
  return target.GetSize();
}

// Looks at the channel, quality and intensity limits but not at the info mode or the spacing, so
// the count is an upper bound for what CopyAccepted keeps.
int MScanStripe2D::CountAccepted(const MScanPointFilter& filter) const {
  if (!filter.IsChannelEnabled(m_channelNumber)) return 0;
  int count = 0;
  for (int i = 0; i < GetSize(); ++i) {
    if (IsAcceptedPoint(ElementAt(i), filter)) ++count;
  }
  return count;
}

int MScanStripe2D::CopyAccepted(const MScanStripe2D& src, const MScanPointFilter& filter) {
  // The points are cleared before src is read, so a stripe filtered into itself must work from a
  // copy.
  if (&src == this) {
    const MScanStripe2D copy(src);
    return CopyAccepted(copy, filter);
  }
  CopyHeader(src);
  SetSize(0);
  // A disabled channel gives an empty stripe that still has the header of src.
  if (!filter.IsChannelEnabled(src.m_channelNumber)) return 0;
  if (GetCapacity() < src.GetSize()) SetCapacity(src.GetSize());
  AppendAccepted(src, filter);
  return GetSize();
}

// Thins with one point of look-ahead: an accepted point waits as candidate until the next accepted
// one shows whether it is needed. With spacing 1 and points at 0, 0.4, 0.9, 1.3 and 1.6 the result
// is 0, 1.3 and 1.6. The stripe must be empty on entry, since the first point is recognised by
// size 0, and src must be another stripe, since candidate points into it.
void MScanStripe2D::AppendAccepted(const MScanStripe2D& src, const MScanPointFilter& filter) {
  const double spacing = filter.GetMinSpacing();
  const double d2 = spacing < 0.0 ? 0.0 : spacing * spacing;
  const MScanPoint2D* candidate = nullptr;
  MPoint3D last;
  for (int i = 0; i < src.GetSize(); ++i) {
    const MScanPoint2D& c = src[i];
    if (!IsAcceptedPoint(c, filter) || !PassesInfo(c, filter.GetInfoMode())) continue;
    if (candidate != nullptr) {
      const MPoint3D& p = candidate->GetCoordinate();
      // Comparing squares, 4 d2 stands for twice the spacing. If the next point lies that far from
      // the last one kept, the candidate is kept although it is too close, which narrows the gap:
      // at spacing 1, points 0, 0.4 and 2.5 all stay. A negative spacing makes d2 zero, so the
      // test holds for ordinary coordinates and nothing is thinned.
      if (GetSize() == 0 || (c.GetCoordinate() - last).SquaredNorm() >= 4.0 * d2 ||
          (p - last).SquaredNorm() >= d2) {
        Add(*candidate);
        last = p;
      }
    }
    candidate = &c;
  }
  // The last accepted point is added whatever its distance, so the thinned stripe keeps its end.
  if (candidate != nullptr) Add(*candidate);
}

void MScanStripe2D::CopyAboveQuality(const MScanStripe2D& src, double minQuality,
                                     bool dropZeroIntensity) {
  if (&src == this) {
    const MScanStripe2D copy(src);
    CopyAboveQuality(copy, minQuality, dropZeroIntensity);
    return;
  }
  SetSize(0);
  for (int i = 0; i < src.GetSize(); ++i) {
    const MScanPoint2D& p = src[i];
    // Written as a negation so that a NaN quality is dropped as well; a quality equal to the limit
    // is dropped too.
    if (!(p.GetQuality() > minQuality)) continue;
    if (dropZeroIntensity && p.GetIntensity() == 0.0f) continue;
    Add(p);
  }
  CopyHeader(src);
}

bool MScanStripe2D::SetMachineLocation(const MTransform3D& location, DWORD status) {
  // The matrix is tested only when the status calls it valid; with another status it is stored as
  // given. A refusal leaves the old location in place.
  if (IsStatusValid(status) && !location.IsRigid(kRigidTolerance)) return false;
  m_positionInfo.SetMachineLocation(location, status);
  return true;
}

bool MScanStripe2D::SetLaserPlaneLocation(const MTransform3D& location, DWORD status) {
  if (IsStatusValid(status) && !location.IsValid(kValidTolerance)) return false;
  m_positionInfo.SetLaserPlaneLocation(location, status);
  return true;
}

bool MScanStripe2D::IsMachineLocationUsable() const {
  return IsStatusValid(m_positionInfo.GetMachineLocationStatus());
}

// Both locations are tested before the assignment, so the info is taken whole or not at all.
bool MScanStripe2D::SetPositionInfo(const MPositionInfoScanning& info) {
  if (IsStatusValid(info.GetMachineLocationStatus()) &&
      !info.GetMachineLocation().IsRigid(kRigidTolerance)) {
    return false;
  }
  if (IsStatusValid(info.GetLaserPlaneLocationStatus()) &&
      !info.GetLaserPlaneLocation().IsValid(kValidTolerance)) {
    return false;
  }
  m_positionInfo = info;
  return true;
}

// Computes the machine location from the laser plane location by undoing the channel's transform.
// With pure shifts, a laser plane at x = 105 and a channel offset of 5 give a machine at x = 100.
// A location that is already usable is left alone.
bool MScanStripe2D::DeriveMachineLocation(const MArray<MTransform3D>& channelTransforms) {
  if (IsMachineLocationUsable()) return true;
  const MTransform3D& laserPlane = m_positionInfo.GetLaserPlaneLocation();
  // An identity laser plane is treated as nothing to derive from. The result is still true, so
  // true does not promise that the machine location is usable afterwards.
  if (IsIdentity(laserPlane)) return true;
  if (m_channelNumber < 0 || m_channelNumber >= channelTransforms.GetSize()) return false;
  const MTransform3D machine =
      Multiply(laserPlane, channelTransforms[m_channelNumber].Inverse());
  // The derived location inherits the laser plane's status and is therefore only as valid as its
  // source.
  m_positionInfo.SetMachineLocation(machine, m_positionInfo.GetLaserPlaneLocationStatus());
  return true;
}

// The order of these writes is the layout that ReadFields and its helpers expect for the newest
// version, so both sides must change together, along with the class version.
bool MScanStripe2D::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = WritePointBlocks(filer, *this) && ok;
  ok = m_positionInfo.WriteBinary(filer) && ok;
  ok = filer.WriteLong(m_imageNumber) && ok;
  ok = filer.WriteLong(m_channelNumber) && ok;
  ok = filer.WriteLong(m_pointType) && ok;
  ok = filer.WriteLong(m_triggerNumber) && ok;
  ok = filer.WriteDouble(m_temperature) && ok;
  ok = filer.WriteBool(m_bOriented) && ok;
  ok = filer.WriteBool(m_bEALP) && ok;
  ok = filer.WriteBool(m_bDLPC) && ok;
  ok = WriteArrayBinary(filer, m_regionOfInterest) && ok;
  ok = m_fieldOfView.WriteBinary(filer) && ok;
  ok = filer.WriteLong(m_iRSW) && ok;
  ok = filer.WriteDouble(m_dFrequency) && ok;
  return ok;
}

bool MScanStripe2D::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 19) return false;
  // Read into a copy of the header so that a refused record changes nothing. The points and
  // the region of interest are read into fresh elements, or, when the stripe holds none, into
  // its own storage, which a refused record leaves empty again: a reused stripe is read
  // without allocating.
  MScanStripe2D read;
  // Starts from the present header because older versions lack some fields, such as the trigger
  // number before version 11, and those are to keep their values.
  read.CopyHeaderValues(*this);
  const bool reusePoints = GetSize() == 0;
  const bool reuseRegion = m_regionOfInterest.GetSize() == 0;
  // Moves only the array part; the header of this stripe stays intact in case the record is
  // refused.
  if (reusePoints) static_cast<Points&>(read) = std::move(static_cast<Points&>(*this));
  if (reuseRegion) {
    read.m_regionOfInterest = std::move(m_regionOfInterest);
  } else {
    read.m_regionOfInterest.Copy(m_regionOfInterest, true);
  }
  // A channel outside 0 to 31 refuses the record. The filter mask looks only at the low five bits
  // of a channel, so 32 would pass as channel 0.
  if (!read.ReadFields(filer, version) || read.m_channelNumber < 0 ||
      read.m_channelNumber >= MScanPointFilter::kChannelCount) {
    if (reusePoints) {
      static_cast<Points&>(*this) = std::move(static_cast<Points&>(read));
      SetSize(0);
    }
    if (reuseRegion) {
      m_regionOfInterest = std::move(read.m_regionOfInterest);
      m_regionOfInterest.SetSize(0);
    }
    return false;
  }
  static_cast<Points&>(*this) = std::move(static_cast<Points&>(read));
  m_regionOfInterest = std::move(read.m_regionOfInterest);
  CopyHeaderValues(read);
  return true;
}

// Records older than the current class version read their points through the general array reader.
// A failure there is passed on as ok, so the later fields are still attempted but the result stays
// false.
bool MScanStripe2D::ReadFields(MFiler& filer, BYTE v) {
  if (v < kClassVersion.GetVersion()) {
    return ReadHeaderFields(filer, v, ReadArrayBinary(filer, static_cast<Points&>(*this)));
  }
  ReadAhead ahead(filer);
  if (!ReadPointBlocks(filer, *this, ahead)) return false;
  // Held bytes left after the last point belong to the header fields, so these must then be read
  // through ahead; reading from the filer directly would skip them.
  if (!ahead.Holds()) return ReadHeaderFields(filer, v, true);
  MFiler rest(&ahead, nullptr);
  return ReadHeaderFields(rest, v, true);
}

bool MScanStripe2D::ReadHeaderFields(MFiler& filer, BYTE v, bool ok) {
  m_positionInfo.Reset();
  // Must come first, both because these fields precede the others in the record and because the
  // orientation it sets is used further down.
  ok = ReadPositionFields(filer, v, ok);
  if (v >= 11) ok = filer.ReadLong(&m_triggerNumber) && ok;
  if (v >= 13) {
    ok = filer.ReadDouble(&m_temperature) && ok;
  } else {
    if (v == 12) {
      LONG dropped = 0;
      ok = filer.ReadLong(&dropped) && ok;
    }
    m_temperature = -273.15;
  }
  if (v >= 14) {
    ok = filer.ReadBool(&m_bOriented) && ok;
  } else {
    // Before version 14 the flag is derived: a quaternion with a nonzero component counts as
    // oriented. Versions below 9 store no orientation, it stays all zero, and the flag becomes
    // false.
    const MQuaternion& o = m_positionInfo.GetOrientation();
    m_bOriented = o.w != 0.0 || o.x != 0.0 || o.y != 0.0 || o.z != 0.0;
  }
  if (v >= 15) {
    ok = filer.ReadBool(&m_bEALP) && ok;
    ok = filer.ReadBool(&m_bDLPC) && ok;
  }
  if (v <= 17) {
    LONG machineStatus = 0;
    LONG laserPlaneStatus = 0;
    if (v >= 16) {
      ok = filer.ReadLong(&machineStatus) && ok;
      ok = filer.ReadLong(&laserPlaneStatus) && ok;
    }
    // Versions up to 17 keep the two status words apart from the poses. They are set only now,
    // replacing what the position fields left there, and for versions below 16 they become 0.
    if (ok) {
      m_positionInfo.MachineLocationStatus = static_cast<DWORD>(machineStatus);
      m_positionInfo.LaserPlaneLocationStatus = static_cast<DWORD>(laserPlaneStatus);
    }
  }
  if (v >= 16) {
    ok = ReadArrayBinary(filer, m_regionOfInterest) && ok;
  } else {
    m_regionOfInterest.SetSize(0);
  }
  if (v >= 17) ok = m_fieldOfView.ReadBinary(filer) && ok;
  if (v >= 19) {
    ok = filer.ReadLong(&m_iRSW) && ok;
    ok = filer.ReadDouble(&m_dFrequency) && ok;
  }
  return ok;
}

// The position info and the frame numbers, which older versions interleave with the pose.
bool MScanStripe2D::ReadPositionFields(MFiler& filer, BYTE v, bool ok) {
  // Older records store these two ahead of the frame numbers and the quaternions after them; they
  // wait here until SetDerivatives can take all five together.
  MPoint3D velocity(0.0, 0.0, 0.0);
  MPoint3D acceleration(0.0, 0.0, 0.0);
  if (v >= 18) {
    ok = m_positionInfo.ReadBinary(filer) && ok;
  } else {
    MTransform3D laserPlane(false);
    const bool read = laserPlane.ReadBinary(filer);
    // A transform is stored only if it and everything before it was read, so a broken record does
    // not put a half-read pose into the position info.
    if (read && ok) {
      m_positionInfo.SetLaserPlaneLocation(laserPlane, m_positionInfo.GetLaserPlaneLocationStatus());
    }
    ok = read && ok;
    ok = velocity.ReadBinary(filer) && ok;
    ok = acceleration.ReadBinary(filer) && ok;
  }
  ok = filer.ReadLong(&m_imageNumber) && ok;
  m_channelNumber = 0;
  if (v >= 3) ok = filer.ReadLong(&m_channelNumber) && ok;
  m_pointType = 0;
  if (v >= 2) ok = filer.ReadLong(&m_pointType) && ok;
  if (v >= 4 && v <= 7) {
    MAffineTransform3D dropped;
    ok = dropped.ReadBinary(filer) && ok;
  }
  // Two points in a row are consumed and dropped to reach the fields behind them.
  if (v >= 5 && v <= 12) {
    MPoint3D dropped;
    ok = dropped.ReadBinary(filer) && ok;
    ok = dropped.ReadBinary(filer) && ok;
  }
  if (v == 6) {
    MTransform3D dropped;
    // Version 6 has a transform in this place that is not used as the machine location; version 8
    // and versions 10 to 17 have one that is.
    ok = dropped.ReadBinary(filer) && ok;
  } else if (v == 8 || (v >= 10 && v <= 17)) {
    MTransform3D machine(false);
    const bool read = machine.ReadBinary(filer);
    if (read && ok) m_positionInfo.MachineLocation = machine;
    ok = read && ok;
  }
  if (v <= 17) {
    MQuaternion orientation(0.0, 0.0, 0.0, 0.0);
    MQuaternion angularVelocity(0.0, 0.0, 0.0, 0.0);
    MQuaternion angularAcceleration(0.0, 0.0, 0.0, 0.0);
    if (v >= 9) {
      ok = orientation.ReadBinary(filer) && ok;
      ok = angularVelocity.ReadBinary(filer) && ok;
      ok = angularAcceleration.ReadBinary(filer) && ok;
    }
    if (v == 9) {
      // Version 9 stores no machine location of its own, so the laser plane location stands in for
      // it.
      m_positionInfo.SetMachineLocation(m_positionInfo.GetLaserPlaneLocation(),
                                        m_positionInfo.GetLaserPlaneLocationStatus());
    }
    if (ok) {
      m_positionInfo.SetDerivatives(velocity, acceleration, orientation, angularVelocity,
                                    angularAcceleration, StatusValid);
    }
  }
  return ok;
}

bool MScanStripe2D::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("ImageNumber"), m_imageNumber);
  ok = filer.WriteLong(_T("ChannelNumber"), m_channelNumber) && ok;
  ok = filer.WriteLong(_T("TriggerNumber"), m_triggerNumber) && ok;
  ok = filer.WriteLong(_T("PointType"), m_pointType) && ok;
  ok = filer.WriteDouble(_T("Temperature"), m_temperature) && ok;
  ok = filer.WriteBool(_T("bOriented"), m_bOriented) && ok;
  ok = filer.WriteBool(_T("bEALP"), m_bEALP) && ok;
  ok = filer.WriteBool(_T("bDLPC"), m_bDLPC) && ok;
  ok = filer.WriteLong(_T("iRSW"), m_iRSW) && ok;
  ok = filer.WriteDouble(_T("dFrequency"), m_dFrequency) && ok;
  ok = WriteArrayTagged(filer, _T("RegionOfInterest"), m_regionOfInterest) && ok;
  ok = m_fieldOfView.Write(filer, _T("FieldOfView")) && ok;
  ok = m_positionInfo.Write(filer, _T("PositionInfo")) && ok;
  ok = WriteArrayTagged(filer, _T("Points"), static_cast<const Points&>(*this)) && ok;
  return ok;
}

// Reads directly into this stripe, unlike ReadBinary, so a failed read can leave it partly
// changed. The defaults are fixed and do not depend on the present content.
bool MScanStripe2D::ReadImpTagged(MFilerTagged& filer) {
  bool ok = filer.ReadLong(_T("ImageNumber"), &m_imageNumber, -1);
  ok = filer.ReadLong(_T("ChannelNumber"), &m_channelNumber, -1) && ok;
  ok = filer.ReadLong(_T("TriggerNumber"), &m_triggerNumber, -1) && ok;
  ok = filer.ReadLong(_T("PointType"), &m_pointType, 0) && ok;
  ok = filer.ReadDouble(_T("Temperature"), &m_temperature, -273.15) && ok;
  ok = filer.ReadBool(_T("bOriented"), &m_bOriented, false) && ok;
  ok = filer.ReadBool(_T("bEALP"), &m_bEALP, false) && ok;
  ok = filer.ReadBool(_T("bDLPC"), &m_bDLPC, false) && ok;
  ok = filer.ReadLong(_T("iRSW"), &m_iRSW, 0) && ok;
  ok = filer.ReadDouble(_T("dFrequency"), &m_dFrequency, 0.0) && ok;
  ok = ReadArrayTagged(filer, _T("RegionOfInterest"), m_regionOfInterest, MPoint2D(0.0, 0.0)) &&
       ok;
  ok = m_fieldOfView.Read(filer, _T("FieldOfView"), MFieldOfView()) && ok;
  ok = m_positionInfo.Read(filer, _T("PositionInfo"), MPositionInfoScanning()) && ok;
  ok = ReadArrayTagged(filer, _T("Points"), static_cast<Points&>(*this), MScanPoint2D()) && ok;
  return ok;
}

bool MScanStripe2D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MScanStripe2D::Read(MFilerTagged& filer, const MString& tag) {
  // Without a group nothing is read and the stripe stays as it was.
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer);
  // The group is closed before the result of the fields counts, so the filer is not left inside it
  // after a failure.
  return filer.EndGroup() && ok;
}

// Hands over the pose whatever its status says, so the caller has to look at status before relying
// on pose.
void GetStripePosition(const MScanStripe2D& stripe, DWORD& status, MTransform3D& pose) {
  const MPositionInfoScanning& info = stripe.GetPositionInfo();
  status = info.GetMachineLocationStatus();
  pose = info.GetMachineLocation();
}
