// MImage: an 8-bit grey image, Width x Height bytes stored line after line, with a logical
// view (Columns, Rows, steps and the bottom-left pixel) through which the same buffer is read
// transposed and mirrored without moving a byte:
//   logical pixel (r, c) = byte BottomLeftPixel + r x RowIncrement + c x ColumnIncrement.
// The logical accessors do not check their row and column.
#pragma once

#include <cstddef>

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mlightarray.h"
#include "framework/math/mpoint.h"
#include "platform/types/wintypes.h"

class MImage {
 public:
  static constexpr MClassVersion kClassVersion{_T("MImage"), 2};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MImage();
  MImage(const MImage& src);
  MImage& operator=(const MImage& src);
  virtual ~MImage() = default;

  // Sizes the buffer for w x h bytes (pixels kept) and sets the view for the organisation
  // (0: rows along the buffer lines, bottom line first; otherwise rows across the lines) and
  // the mirror flags. A width or height of 0 or below empties the image. Always true.
  bool SetFormat(int width, int height, int organisation, bool mirrorH, bool mirrorV);

  // The address of logical pixel (0, 0) and the two steps; false (all outputs 0) for an
  // image without a view.
  bool GetPixelBuffer(BYTE** address, LONG* columnIncrement, LONG* rowIncrement);
  BYTE GetPixel(int row, int column) const { return m_pixels.GetData()[Offset(row, column)]; }
  BYTE* GetPixelAddress(int row, int column) { return m_pixels.GetData() + Offset(row, column); }
  const BYTE* GetPixelAddress(int row, int column) const {
    return m_pixels.GetData() + Offset(row, column);
  }
  // target receives the Rows pixels of the logical column; returns Rows.
  int GetColumn(MArray<BYTE>& target, int column) const;

  // Copies Width x Height bytes in buffer order; false for a null source or a width of 0.
  bool SetPixels(const BYTE* source);
  // The first Columns x Rows bytes; false when Columns is 0.
  bool Fill(BYTE value);
  void Invert();
  // Byte by byte over this image's pixel count; other must be at least as large.
  void Add(const MImage& other);
  void Subtract(const MImage& other);
  void AddConstant(BYTE value);
  void SubtractConstant(BYTE value);
  // Buffer lines in reverse order; bytes of each buffer line in reverse order.
  void FlipVertical();
  void FlipHorizontal();
  // Width and height exchanged, logical pixel (r, c) taken from the old (c, r).
  void Transpose();
  // target's pixel (c, r) = this pixel (r, c); target is formatted first when it has no view.
  void TransposeInto(MImage& target) const;
  // target becomes the unmirrored organisation-0 image of the same logical content.
  void CopyNormalizedInto(MImage& target) const;
  // For every row i whose column round((i - p.x) d.y / d.x + p.y) lies inside the view,
  // appends (i - p.x) / d.x to t and the pixel (i, column) to values.
  void SampleAlongLine(MDoubleArray& t, MArray<BYTE>& values, const MPoint2D& p,
                       const MPoint2D& d) const;

  // Version byte 2, the ten fields, the pixel count and pixels. The reader takes versions 1
  // and 2 and changes the image only when the whole record is read and is consistent (see
  // IsConsistent); otherwise it returns false and the image keeps its value.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
  // The ten fields without the pixels. The tagged form is not read: both readers return
  // false and change nothing (Read opens and closes the group).
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool ReadImpTagged(MFilerTagged& filer);
  bool Read(MFilerTagged& filer, const MString& tag);

  // Whether the pixel count is Width x Height and the view is the one SetFormat gives for
  // them, the organisation and the mirror flags.
  bool IsConsistent() const;

  int GetPixelCount() const { return m_pixels.GetSize(); }
  const BYTE* GetPixels() const { return m_pixels.GetData(); }
  BYTE* GetPixels() { return m_pixels.GetData(); }
  ULONG GetWidth() const { return m_width; }
  ULONG GetHeight() const { return m_height; }
  ULONG GetOrganisation() const { return m_organisation; }
  bool GetMirrorH() const { return m_mirrorH; }
  bool GetMirrorV() const { return m_mirrorV; }
  LONG GetColumns() const { return m_columns; }
  LONG GetRows() const { return m_rows; }
  LONG GetColumnIncrement() const { return m_columnIncrement; }
  LONG GetRowIncrement() const { return m_rowIncrement; }
  LONG GetBottomLeftPixel() const { return m_bottomLeftPixel; }

 private:
  std::ptrdiff_t Offset(int row, int column) const {
    return std::ptrdiff_t{m_bottomLeftPixel} + std::ptrdiff_t{row} * m_rowIncrement +
           std::ptrdiff_t{column} * m_columnIncrement;
  }
  struct View {
    LONG columns, rows, columnIncrement, rowIncrement, bottomLeftPixel;
  };
  static View ViewFor(int width, int height, ULONG organisation, bool mirrorH, bool mirrorV);
  void SetView(int width, int height);
  bool ReadFields(MFiler& filer, BYTE version);

  MLightArrayEq<BYTE> m_pixels;
  ULONG m_width = 0;
  ULONG m_height = 0;
  ULONG m_organisation = 0;
  bool m_mirrorH = false;
  bool m_mirrorV = false;
  LONG m_columns = 0;
  LONG m_rows = 0;
  LONG m_columnIncrement = 0;
  LONG m_rowIncrement = 0;
  LONG m_bottomLeftPixel = 0;
};
