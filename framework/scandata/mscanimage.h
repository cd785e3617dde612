// MScanImage: one camera frame of a laser line scanner: the image with the frame's numbers and
// conditions, its window on the sensor, per-column EALP values, the dynamic settings in force,
// the capture time of each column and an optional list of chunks telling where in each column
// the laser line lies. MCaptureTimeParameters and MScanImageChunk are its two companions.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/scandata/mdynamicscannersettings.h"
#include "framework/scandata/mimage.h"
#include "platform/types/wintypes.h"

// Relative capture time of column c: c x TimePerColumn + TimeOffset.
class MCaptureTimeParameters {
 public:
  static constexpr MClassVersion kClassVersion{_T("MCaptureTimeParameters"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MCaptureTimeParameters() = default;
  MCaptureTimeParameters(double timePerColumn, double timeOffset)
      : TimePerColumn(timePerColumn), TimeOffset(timeOffset) {}
  MCaptureTimeParameters(const MCaptureTimeParameters&) = default;
  MCaptureTimeParameters& operator=(const MCaptureTimeParameters&) = default;
  virtual ~MCaptureTimeParameters() = default;

  // Version byte 1, TimePerColumn, TimeOffset; 17 bytes. The reader takes only version 1.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

  double TimePerColumn = 1.0;
  double TimeOffset = 0.0;
};

// The laser line of column Column lies between rows FirstRow and LastRow.
struct MScanImageChunk {
  static constexpr MClassVersion kClassVersion{_T("MScanImageChunk"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // Version byte 1, FirstRow, LastRow, Column; 13 bytes. The reader takes only version 1.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

  LONG FirstRow = 0;
  LONG LastRow = 0;
  LONG Column = 0;
};

class MScanImage {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScanImage"), 15};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MScanImage();
  // Every field but the scale factors, which become 1.0.
  MScanImage(const MScanImage& src);
  // Every field but the scale factors, which keep their values.
  MScanImage& operator=(const MScanImage& src);
  virtual ~MScanImage() = default;

  // Formats the image, then EALP values reset and no chunks. Always true.
  bool SetFormat(int width, int height, int organisation, bool mirrorH, bool mirrorV);
  // One EALP value of 1 per image column; HasEALP false.
  void ResetEALP();
  // Reformats the view for the organisation with the mirror flag in both directions; the
  // EALP values are reversed when the flag differs from the image's Mirror H. The pixels
  // stay where they are.
  bool SetOrientation(int organisation, bool mirror);
  void FlipColumns() { Image.FlipHorizontal(); }
  void FlipRows() { Image.FlipVertical(); }
  // The image window's origin on the sensor (Organisation 1: sensor rows along the columns).
  void GetWindowOrigin(int* u, int* v) const;
  // Chunk index of the view: with both mirror flags set the chunks are taken in reverse
  // order and mirrored into the view. False (outputs unchanged) for an index beyond them and
  // for a chunk whose rows or column lie outside the image.
  bool GetChunk(int index, int* first, int* last, int* column) const;

  double GetScaleU() const { return m_scaleU; }
  double GetScaleV() const { return m_scaleV; }
  void SetScale(double scaleU, double scaleV) {
    m_scaleU = scaleU;
    m_scaleV = scaleV;
  }

  // Version byte 15, then the persisted fields. The reader takes versions 1 to 15 and changes
  // the scan image only when the whole record is read and its image is consistent; otherwise
  // it returns false and the scan image keeps its value.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
  // The numbers, conditions, dynamic settings and image fields. The tagged form is not read:
  // both readers return false and change nothing (Read opens and closes the group).
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool ReadImpTagged(MFilerTagged& filer);
  bool Read(MFilerTagged& filer, const MString& tag);

  MImage Image;
  LONG ImageNumber = -1;
  LONG TriggerNumber = -1;
  LONG ChannelNumber = 0;
  ULONG OriginU = 0;
  ULONG OriginV = 0;
  ULONG MaxU = 1280;
  ULONG MaxV = 1024;
  double Temperature = -273.15;  // degrees Celsius; unknown
  double Frequency = 25.0;       // Hz
  MIntegerArray EALPValues;
  bool HasEALP = false;
  MDynamicScannerSettings DynamicSettings;
  MCaptureTimeParameters CaptureTimeParameters;
  bool IsChunked = false;
  MArray<MScanImageChunk> Chunks;

 private:
  void CopyFields(const MScanImage& src);
  bool ReadFields(MFiler& filer, BYTE version);

  double m_scaleU = 1.0;
  double m_scaleV = 1.0;
};
