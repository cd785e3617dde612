/*
 * Holds grey pixels in one contiguous buffer and addresses them through a start offset and two
 * signed steps. SetFormat sizes the buffer and derives the view from width, height, organisation
 * and mirror flags, and the logical accessors depend on that view. Whole-buffer operations such as
 * Invert, Add and the flips ignore the view and work on stored bytes, whereas transposing,
 * normalizing and sampling go through logical rows and columns. Reading a binary record fills a
 * separate image first and accepts it only if its view matches the one SetFormat would derive.
 */
#include "framework/scandata/mimage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/math/marrayfiler.h"

namespace {

constexpr int kPixelGrowBy = 1024;

// Summed as int, so 200 + 100 gives 300 and is limited to 255 instead of wrapping to 44.
BYTE ClampedSum(BYTE a, BYTE b) { return static_cast<BYTE>(std::min(255, int{a} + int{b})); }
// 50 - 80 gives -30 as int and is limited to 0.
BYTE ClampedDifference(BYTE a, BYTE b) { return static_cast<BYTE>(std::max(0, int{a} - int{b})); }

}  // namespace

MImage::MImage() { m_pixels.SetGrowBy(kPixelGrowBy); }

MImage::MImage(const MImage& src) : MImage() { *this = src; }

MImage& MImage::operator=(const MImage& src) {
  if (&src == this) return *this;
  m_pixels.SetGrowBy(kPixelGrowBy);
  m_width = src.m_width;
  m_height = src.m_height;
  m_organisation = src.m_organisation;
  m_mirrorH = src.m_mirrorH;
  m_mirrorV = src.m_mirrorV;
  m_columns = src.m_columns;
  m_rows = src.m_rows;
  m_columnIncrement = src.m_columnIncrement;
  m_rowIncrement = src.m_rowIncrement;
  m_bottomLeftPixel = src.m_bottomLeftPixel;
  m_pixels.Copy(src.m_pixels, true);
  return *this;
}

bool MImage::SetFormat(int width, int height, int organisation, bool mirrorH, bool mirrorV) {
  m_width = static_cast<ULONG>(width);
  m_height = static_cast<ULONG>(height);
  m_organisation = static_cast<ULONG>(organisation);
  m_mirrorH = mirrorH;
  m_mirrorV = mirrorV;
  // Zero columns and rows mark an image without a view; GetPixelBuffer, Fill and TransposeInto
  // test for this.
  if (width <= 0 || height <= 0) {
    m_pixels.RemoveAll();
    m_width = m_height = 0;
    m_columns = m_rows = 0;
    return true;
  }
  // The product is formed in 64 bits because 50000 x 50000 exceeds the int range; such a size is
  // rejected before the narrowing cast.
  const std::int64_t count = std::int64_t{width} * height;
  if (count > INT32_MAX) MArrayOutOfMemory();
  const int n = static_cast<int>(count);
  if (m_pixels.GetCapacity() < n) m_pixels.SetCapacity(n);
  m_pixels.SetSize(n);
  SetView(width, height);
  return true;
}

// For w = 4, h = 3, organisation 0 and no mirroring, the start is byte 8 with steps 1 and -4, so
// pixel (1, 2) is byte 8 - 4 + 2 = 6. With another organisation the view has 3 columns and 4 rows,
// starts at 0 with steps 4 and 1, and pixel (1, 2) is byte 9. A mirror flag negates one step and
// moves the start to the opposite end, so the view still covers exactly the w x h bytes.
MImage::View MImage::ViewFor(int w, int h, ULONG organisation, bool mirrorH, bool mirrorV) {
  const LONG last = w * h - 1;
  if (organisation == 0) {
    const LONG bottomLeft = mirrorH ? (mirrorV ? w - 1 : last) : (mirrorV ? 0 : w * (h - 1));
    return View{w, h, mirrorH ? -1 : 1, mirrorV ? w : -w, bottomLeft};
  }
  const LONG bottomLeft = mirrorH ? (mirrorV ? last : w * (h - 1)) : (mirrorV ? w - 1 : 0);
  return View{h, w, mirrorH ? -w : w, mirrorV ? -1 : 1, bottomLeft};
}

void MImage::SetView(int w, int h) {
  const View v = ViewFor(w, h, m_organisation, m_mirrorH, m_mirrorV);
  m_columns = v.columns;
  m_rows = v.rows;
  m_columnIncrement = v.columnIncrement;
  m_rowIncrement = v.rowIncrement;
  m_bottomLeftPixel = v.bottomLeftPixel;
}

bool MImage::GetPixelBuffer(BYTE** address, LONG* columnIncrement, LONG* rowIncrement) {
  if (m_columns <= 0 || m_rows <= 0) {
    *address = nullptr;
    *columnIncrement = 0;
    *rowIncrement = 0;
    return false;
  }
  *address = GetPixelAddress(0, 0);
  *columnIncrement = m_columnIncrement;
  *rowIncrement = m_rowIncrement;
  return true;
}

int MImage::GetColumn(MArray<BYTE>& target, int column) const {
  const int rows = m_rows;
  target.SetSize(rows);
  const BYTE* pixels = m_pixels.GetData();
  // Kept as an index, not a pointer, because the last step may leave the buffer: offsets 8, 4, 0
  // are followed by -4, which is never read.
  std::ptrdiff_t offset = Offset(0, column);
  const std::ptrdiff_t step = m_rowIncrement;
  // The target's elements are contiguous within each of its blocks.
  for (int start = 0; start < rows; start += MArray<BYTE>::kBlockSize) {
    BYTE* out = &target.ElementAt(start);
    const int n = std::min(rows - start, MArray<BYTE>::kBlockSize);
    for (int r = 0; r < n; ++r, offset += step) out[r] = pixels[offset];
  }
  return rows;
}

bool MImage::SetPixels(const BYTE* source) {
  if (source == nullptr || m_width == 0) return false;
  // The source must hold at least Width x Height bytes; its length cannot be checked here.
  std::memcpy(m_pixels.GetData(), source, std::size_t{m_width} * m_height);
  return true;
}

bool MImage::Fill(BYTE value) {
  if (m_columns == 0) return false;
  // The view covers every byte once, so Columns x Rows is the whole buffer in either organisation.
  const std::size_t count = static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows);
  if (count > 0) std::memset(m_pixels.GetData(), value, count);
  return true;
}

void MImage::Invert() {
  BYTE* p = m_pixels.GetData();
  // The complement of a byte is 255 minus its value, so 10 becomes 245.
  for (int i = 0; i < m_pixels.GetSize(); ++i) p[i] = static_cast<BYTE>(~p[i]);
}

void MImage::Add(const MImage& other) {
  BYTE* p = m_pixels.GetData();
  const BYTE* q = other.m_pixels.GetData();
  for (int i = 0; i < m_pixels.GetSize(); ++i) p[i] = ClampedSum(p[i], q[i]);
}

void MImage::Subtract(const MImage& other) {
  BYTE* p = m_pixels.GetData();
  const BYTE* q = other.m_pixels.GetData();
  for (int i = 0; i < m_pixels.GetSize(); ++i) p[i] = ClampedDifference(p[i], q[i]);
}

void MImage::AddConstant(BYTE value) {
  BYTE* p = m_pixels.GetData();
  for (int i = 0; i < m_pixels.GetSize(); ++i) p[i] = ClampedSum(p[i], value);
}

void MImage::SubtractConstant(BYTE value) {
  BYTE* p = m_pixels.GetData();
  for (int i = 0; i < m_pixels.GetSize(); ++i) p[i] = ClampedDifference(p[i], value);
}

// Swaps line i with its counterpart from the end; of five lines, 0 and 4 then 1 and 3 change
// places and the middle one stays. For a nonzero organisation this reverses the logical columns,
// not the rows.
void MImage::FlipVertical() {
  BYTE* p = m_pixels.GetData();
  const std::size_t w = m_width;
  for (std::size_t i = 0; i < m_height / 2; ++i) {
    std::swap_ranges(p + i * w, p + (i + 1) * w, p + (m_height - 1 - i) * w);
  }
}

void MImage::FlipHorizontal() {
  BYTE* p = m_pixels.GetData();
  const std::size_t w = m_width;
  for (std::size_t i = 0; i < m_height; ++i) std::reverse(p + i * w, p + (i + 1) * w);
}

void MImage::Transpose() {
  // The copy is needed because SetFormat replaces the view and the loop overwrites the pixels it
  // would otherwise still have to read.
  const MImage copy(*this);
  SetFormat(static_cast<int>(copy.m_height), static_cast<int>(copy.m_width),
            static_cast<int>(copy.m_organisation), copy.m_mirrorH, copy.m_mirrorV);
  for (int r = 0; r < m_rows; ++r) {
    for (int c = 0; c < m_columns; ++c) *GetPixelAddress(r, c) = copy.GetPixel(c, r);
  }
}

void MImage::TransposeInto(MImage& target) const {
  // A target that already has a view keeps it, so it must offer at least Columns rows and Rows
  // columns. It must also be a different image, as pixels are written while this one is read.
  if (target.m_columns == 0) {
    target.SetFormat(static_cast<int>(m_height), static_cast<int>(m_width),
                     static_cast<int>(m_organisation), m_mirrorH, m_mirrorV);
  }
  for (int r = 0; r < m_rows; ++r) {
    for (int c = 0; c < m_columns; ++c) *target.GetPixelAddress(c, r) = GetPixel(r, c);
  }
}

void MImage::CopyNormalizedInto(MImage& target) const {
  target.SetFormat(m_columns, m_rows, 0, false, false);
  for (int r = 0; r < m_rows; ++r) {
    for (int c = 0; c < m_columns; ++c) *target.GetPixelAddress(r, c) = GetPixel(r, c);
  }
}

void MImage::SampleAlongLine(MDoubleArray& t, MArray<BYTE>& values, const MPoint2D& p,
                             const MPoint2D& d) const {
  for (int i = 0; i < m_rows; ++i) {
    // The line p + t d is solved for row i: x runs along the rows and y along the columns.
    const double a = (i - p.x) * d.y / d.x + p.y;
    // Rounds halves away from zero: 2.5 gives 3 and -0.5 gives -1, while -0.3 gives -0.0, which
    // still counts as column 0.
    const double c = std::copysign(std::trunc(std::fabs(a) + 0.5), a);
    // Written as a negation so that NaN is rejected too. With d.x = 0 the column is infinite or
    // NaN and every row is skipped before the cast to int.
    if (!(c >= 0.0 && c < m_columns)) continue;
    t.Add((i - p.x) / d.x);
    values.Add(GetPixel(i, static_cast<int>(c)));
  }
}

bool MImage::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = filer.WriteLong(static_cast<LONG>(m_width));
  ok = filer.WriteLong(static_cast<LONG>(m_height)) && ok;
  ok = filer.WriteLong(static_cast<LONG>(m_organisation)) && ok;
  ok = filer.WriteBool(m_mirrorH) && ok;
  ok = filer.WriteBool(m_mirrorV) && ok;
  ok = filer.WriteLong(m_columns) && ok;
  ok = filer.WriteLong(m_rows) && ok;
  ok = filer.WriteLong(m_columnIncrement) && ok;
  ok = filer.WriteLong(m_rowIncrement) && ok;
  ok = filer.WriteLong(m_bottomLeftPixel) && ok;
  return WriteArrayBinary(filer, m_pixels) && ok;
}

bool MImage::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version != 1 && version != 2) return false;
  // Starts from a copy of this image because a version 1 record has no width, height, organisation
  // or mirror flags. Those stay as they are here, so such a record is accepted only if it fits the
  // current format.
  MImage read(*this);
  if (!read.ReadFields(filer, version) || !read.IsConsistent()) return false;
  *this = read;
  return true;
}

// Every read of the version is made; true when all succeeded.
bool MImage::ReadFields(MFiler& filer, BYTE version) {
  bool ok = true;
  if (version == 2) {
    LONG width = 0, height = 0, organisation = 0;
    ok = filer.ReadLong(&width);
    ok = filer.ReadLong(&height) && ok;
    ok = filer.ReadLong(&organisation) && ok;
    m_width = static_cast<ULONG>(width);
    m_height = static_cast<ULONG>(height);
    m_organisation = static_cast<ULONG>(organisation);
    ok = filer.ReadBool(&m_mirrorH) && ok;
    ok = filer.ReadBool(&m_mirrorV) && ok;
  }
  ok = filer.ReadLong(&m_columns) && ok;
  ok = filer.ReadLong(&m_rows) && ok;
  ok = filer.ReadLong(&m_columnIncrement) && ok;
  ok = filer.ReadLong(&m_rowIncrement) && ok;
  ok = filer.ReadLong(&m_bottomLeftPixel) && ok;
  return ReadArrayBinary(filer, m_pixels) && ok;
}

bool MImage::IsConsistent() const {
  const int n = m_pixels.GetSize();
  // The 64-bit product keeps 65536 x 65536 from wrapping to 0. Equality with n also means that,
  // for a nonempty image, both sizes fit the int casts below.
  if (std::uint64_t{m_width} * m_height != static_cast<std::uint64_t>(n)) return false;
  if (n == 0) return m_width == 0 && m_height == 0 && m_columns == 0 && m_rows == 0;
  const View v = ViewFor(static_cast<int>(m_width), static_cast<int>(m_height), m_organisation,
                         m_mirrorH, m_mirrorV);
  // The accessors do no range check, so a stored view with other steps or another start could
  // address bytes outside the buffer.
  return m_columns == v.columns && m_rows == v.rows && m_columnIncrement == v.columnIncrement &&
         m_rowIncrement == v.rowIncrement && m_bottomLeftPixel == v.bottomLeftPixel;
}

bool MImage::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Width"), static_cast<LONG>(m_width));
  ok = filer.WriteLong(_T("Height"), static_cast<LONG>(m_height)) && ok;
  ok = filer.WriteLong(_T("Organisation"), static_cast<LONG>(m_organisation)) && ok;
  ok = filer.WriteBool(_T("Mirror H"), m_mirrorH) && ok;
  ok = filer.WriteBool(_T("Mirror V"), m_mirrorV) && ok;
  ok = filer.WriteLong(_T("Columns"), m_columns) && ok;
  ok = filer.WriteLong(_T("Rows"), m_rows) && ok;
  ok = filer.WriteLong(_T("Column Increment"), m_columnIncrement) && ok;
  ok = filer.WriteLong(_T("Row Increment"), m_rowIncrement) && ok;
  return filer.WriteLong(_T("Bottom Left Pixel"), m_bottomLeftPixel) && ok;
}

// The three results are taken separately so that the group is ended even when writing its contents
// failed.
bool MImage::Write(MFilerTagged& filer, const MString& tag) const {
  const bool begun = filer.BeginGroup(tag);
  const bool body = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && body && ended;
}

bool MImage::ReadImpTagged(MFilerTagged&) { return false; }

bool MImage::Read(MFilerTagged& filer, const MString& tag) {
  if (!filer.BeginGroup(tag)) return false;
  ReadImpTagged(filer);
  filer.EndGroup();
  return false;
}
