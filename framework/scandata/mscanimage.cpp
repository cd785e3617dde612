/*
 * Keeps an image together with its acquisition data, stores them, and expresses the window
 * position and the chunks in the current orientation. A new format resets the column values and
 * chunks that depend on the image size, while a change of orientation keeps them. GetWindowOrigin
 * and GetChunk work out their results from the stored fields and the mirror flags on each call, so
 * those fields are not rewritten when the image is mirrored. Binary reading goes through a copy
 * that replaces the object only after full success. The tagged form is only written; its readers
 * return false.
 */
#include "framework/scandata/mscanimage.h"

#include "framework/math/marrayfiler.h"

// MCaptureTimeParameters

bool MCaptureTimeParameters::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  const bool ok = filer.WriteDouble(TimePerColumn);
  return filer.WriteDouble(TimeOffset) && ok;
}

bool MCaptureTimeParameters::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  const bool ok = filer.ReadDouble(&TimePerColumn);
  // The second value is read even if the first failed, because the call stands left of &&.
  return filer.ReadDouble(&TimeOffset) && ok;
}

// MScanImageChunk

bool MScanImageChunk::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = filer.WriteLong(FirstRow);
  ok = filer.WriteLong(LastRow) && ok;
  return filer.WriteLong(Column) && ok;
}

// The three fields are taken as they come, without a range check; GetChunk tests them against the
// image before handing them out.
bool MScanImageChunk::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = filer.ReadLong(&FirstRow);
  ok = filer.ReadLong(&LastRow) && ok;
  return filer.ReadLong(&Column) && ok;
}

// MScanImage

MScanImage::MScanImage() { Chunks.SetGrowBy(128); }

// Goes through the default constructor first so that the growth step of Chunks is set before the
// fields are copied.
MScanImage::MScanImage(const MScanImage& src) : MScanImage() { CopyFields(src); }

MScanImage& MScanImage::operator=(const MScanImage& src) {
  if (&src != this) CopyFields(src);
  return *this;
}

void MScanImage::CopyFields(const MScanImage& src) {
  Image = src.Image;
  ImageNumber = src.ImageNumber;
  TriggerNumber = src.TriggerNumber;
  ChannelNumber = src.ChannelNumber;
  OriginU = src.OriginU;
  OriginV = src.OriginV;
  MaxU = src.MaxU;
  MaxV = src.MaxV;
  Temperature = src.Temperature;
  Frequency = src.Frequency;
  EALPValues.Copy(src.EALPValues, true);
  HasEALP = src.HasEALP;
  DynamicSettings = src.DynamicSettings;
  CaptureTimeParameters = src.CaptureTimeParameters;
  IsChunked = src.IsChunked;
  Chunks.Copy(src.Chunks, true);
}

bool MScanImage::SetFormat(int width, int height, int organisation, bool mirrorH, bool mirrorV) {
  Image.SetFormat(width, height, organisation, mirrorH, mirrorV);
  // Must follow Image.SetFormat, since it sizes the array by the new column count.
  ResetEALP();
  IsChunked = false;
  // The old chunks name rows and columns of the previous format, so they are dropped with it.
  Chunks.SetSize(0);
  return true;
}

// Gives each present column the value 1 and marks the values as not supplied through HasEALP.
void MScanImage::ResetEALP() {
  const int columns = Image.GetColumns();
  EALPValues.SetSize(columns);
  for (int i = 0; i < columns; ++i) EALPValues[i] = 1;
  HasEALP = false;
}

bool MScanImage::SetOrientation(int organisation, bool mirror) {
  // Compared before SetFormat below overwrites the flag. The values follow the columns, so 1, 2, 3
  // becomes 3, 2, 1 on a change of mirroring, and a repeated call with the same flag leaves them
  // alone.
  if (mirror != Image.GetMirrorH()) EALPValues.Reverse();
  return Image.SetFormat(static_cast<int>(Image.GetWidth()), static_cast<int>(Image.GetHeight()),
                         organisation, mirror, mirror);
}

// Gives the corner of the window in the axes of the current view. The window size is the column
// and row count times the scales, and mirroring measures the origin from the opposite edge. The
// arithmetic is signed 64-bit, so that subtracting from the unsigned limits can go below zero
// without wrapping.
void MScanImage::GetWindowOrigin(int* u, int* v) const {
  const LONGLONG columns = Image.GetColumns();
  const LONGLONG rows = Image.GetRows();
  LONGLONG w = 0, h = 0, x = 0, y = 0;
  // With organisation 1 the columns run along V and the rows along U, so origins, limits and
  // scales change places.
  if (Image.GetOrganisation() == 1) {
    w = static_cast<LONGLONG>(static_cast<double>(columns) * m_scaleV);
    h = static_cast<LONGLONG>(static_cast<double>(rows) * m_scaleU);
    x = OriginV;
    y = OriginU;
    // Example: MaxV 1000, origin 50 and width 100 give 1000 - 50 - 100 = 850.
    if (Image.GetMirrorH()) x = LONGLONG{MaxV} - x - w;
    if (Image.GetMirrorV()) y = LONGLONG{MaxU} - y - h;
  } else {
    w = static_cast<LONGLONG>(static_cast<double>(columns) * m_scaleU);
    h = static_cast<LONGLONG>(static_cast<double>(rows) * m_scaleV);
    x = OriginU;
    // Here the unmirrored view already counts V from the far edge: MaxV 1000, OriginV 200 and
    // height 300 give 500. The vertical mirror below turns that into 1000 - 500 - 300 = 200, which
    // is OriginV again.
    y = LONGLONG{MaxV} - OriginV - h;
    if (Image.GetMirrorH()) x = LONGLONG{MaxU} - x - w;
    if (Image.GetMirrorV()) y = LONGLONG{MaxV} - y - h;
  }
  *u = static_cast<int>(x);
  *v = static_cast<int>(y);
}

bool MScanImage::GetChunk(int index, int* first, int* last, int* column) const {
  const int n = Chunks.GetSize();
  if (index < 0 || index >= n) return false;
  // Chunks are converted only when both flags are set; SetOrientation always sets the two alike.
  const bool mirrored = Image.GetMirrorH() && Image.GetMirrorV();
  // The list is walked backwards in the mirrored view: with four chunks, index 0 picks chunk 3.
  const MScanImageChunk& chunk = Chunks.ElementAt(mirrored ? n - 1 - index : index);
  // The fields come from the scanner or a file: only a chunk inside the image is used.
  const int rows = Image.GetRows(), columns = Image.GetColumns();
  // On a failed test the three outputs are left untouched.
  if (chunk.FirstRow < 0 || chunk.FirstRow >= rows || chunk.LastRow < 0 ||
      chunk.LastRow >= rows || chunk.Column < 0 || chunk.Column >= columns) {
    return false;
  }
  // First and last row swap roles as they are mirrored, which keeps their order: in an image of
  // 100 rows and 200 columns, rows 10 to 29 of column 5 become rows 70 to 89 of column 194.
  if (mirrored) {
    // Row r of the unmirrored view is row Rows - 1 - r here, column c is Columns - 1 - c.
    *first = rows - 1 - chunk.LastRow;
    *last = rows - 1 - chunk.FirstRow;
    *column = columns - 1 - chunk.Column;
  } else {
    *first = chunk.FirstRow;
    *last = chunk.LastRow;
    *column = chunk.Column;
  }
  return true;
}

// The order must stay that of ReadFields for version 15; a new field belongs at the end, under a
// higher version.
bool MScanImage::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = Image.WriteBinary(filer);
  ok = filer.WriteLong(ImageNumber) && ok;
  ok = filer.WriteLong(ChannelNumber) && ok;
  ok = filer.WriteLong(TriggerNumber) && ok;
  ok = filer.WriteULong(OriginU) && ok;
  ok = filer.WriteULong(OriginV) && ok;
  ok = filer.WriteULong(MaxU) && ok;
  ok = filer.WriteULong(MaxV) && ok;
  ok = WriteArrayBinary(filer, EALPValues) && ok;
  ok = filer.WriteDouble(Temperature) && ok;
  ok = filer.WriteBool(HasEALP) && ok;
  ok = filer.WriteDouble(Frequency) && ok;
  ok = DynamicSettings.WriteBinary(filer) && ok;
  ok = WriteArrayBinary(filer, Chunks) && ok;
  ok = CaptureTimeParameters.WriteBinary(filer) && ok;
  return filer.WriteBool(IsChunked) && ok;
}

bool MScanImage::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 15) return false;
  // Starting from a copy of this object does two things: fields absent from an older version keep
  // their present values, and a failed read leaves the object unchanged.
  MScanImage read(*this);
  if (!read.ReadFields(filer, version)) return false;
  *this = read;
  return true;
}

// Every read of the version is made; true when all succeeded. Fields the version does not
// hold keep their values.
bool MScanImage::ReadFields(MFiler& filer, BYTE version) {
  bool ok = Image.ReadBinary(filer);
  ok = filer.ReadLong(&ImageNumber) && ok;
  if (version >= 2) {
    ok = filer.ReadLong(&ChannelNumber) && ok;
  } else {
    ChannelNumber = 0;
  }
  if (version >= 3) {
    ok = filer.ReadLong(&TriggerNumber) && ok;
    ok = filer.ReadULong(&OriginU) && ok;
    ok = filer.ReadULong(&OriginV) && ok;
  }
  // Version 5 does not hold the two limits, although version 4 does.
  if (version == 4 || version >= 6) {
    ok = filer.ReadULong(&MaxU) && ok;
    ok = filer.ReadULong(&MaxV) && ok;
  }
  if (version == 5 || version == 6) {
    // Versions 5 and 6 carry one more value here; it is read and discarded so that the filer
    // stands at the right place for whatever follows.
    LONG dropped = 0;
    ok = filer.ReadLong(&dropped) && ok;
  }
  if (version >= 8) {
    ok = ReadArrayBinary(filer, EALPValues) && ok;
  } else {
    // Uses the column count of the image read above, so it cannot be moved before
    // Image.ReadBinary.
    ResetEALP();
  }
  if (version >= 9) ok = filer.ReadDouble(&Temperature) && ok;
  if (version >= 10) ok = filer.ReadBool(&HasEALP) && ok;
  if (version >= 11) ok = filer.ReadDouble(&Frequency) && ok;
  if (version >= 12) ok = DynamicSettings.ReadBinary(filer) && ok;
  if (version >= 13) ok = ReadArrayBinary(filer, Chunks) && ok;
  if (version >= 14) ok = CaptureTimeParameters.ReadBinary(filer) && ok;
  if (version >= 15) ok = filer.ReadBool(&IsChunked) && ok;
  return ok;
}

// Leaves out the EALP values and their flag, the chunks and their flag, and the capture time
// parameters, which only the binary form holds.
bool MScanImage::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Image Number"), ImageNumber);
  ok = filer.WriteLong(_T("Channel Number"), ChannelNumber) && ok;
  ok = filer.WriteLong(_T("Trigger Number"), TriggerNumber) && ok;
  ok = filer.WriteULong(_T("Origin U"), OriginU) && ok;
  ok = filer.WriteULong(_T("Origin V"), OriginV) && ok;
  ok = filer.WriteULong(_T("Max U"), MaxU) && ok;
  ok = filer.WriteULong(_T("Max V"), MaxV) && ok;
  ok = filer.WriteDouble(_T("Temperature"), Temperature) && ok;
  ok = filer.WriteDouble(_T("Frequency"), Frequency) && ok;
  ok = DynamicSettings.Write(filer, _T("Dynamic Settings")) && ok;
  return Image.Write(filer, _T("Image")) && ok;
}

// The three results are kept apart so that each call is made, and the group closed, even when an
// earlier one failed.
bool MScanImage::Write(MFilerTagged& filer, const MString& tag) const {
  const bool begun = filer.BeginGroup(tag);
  const bool body = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && body && ended;
}

bool MScanImage::ReadImpTagged(MFilerTagged&) { return false; }

bool MScanImage::Read(MFilerTagged& filer, const MString& tag) {
  if (!filer.BeginGroup(tag)) return false;
  ReadImpTagged(filer);
  filer.EndGroup();
  return false;
}
