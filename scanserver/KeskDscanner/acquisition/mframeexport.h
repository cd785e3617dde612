// Frame export: while the registry switch CloudExport\Running is on, the capture thread keeps
// copies of the most recent 801 images and writes them when it stops, each as
// "image (NNN).simg" (the scan image's binary form), "image (NNN).bmp" (its pixels as an 8-bit
// grey bitmap) and "EALP (NNN).txt" (its EALP values), into the folder CloudExport\TemplateDir.
// Files are created for this user only (0600) and a link at their path is refused; a folder
// that does not exist is not created and its files are skipped.
#pragma once

#include <vector>

#include "framework/core/mstring.h"
#include "framework/math/mtypedptrarray.h"
#include "framework/scandata/mimage.h"
#include "framework/scandata/mscanimage.h"

class MFrameExport {
 public:
  static constexpr int kMaxImages = 801;

  // The process-wide export of the capture threads.
  static MFrameExport& Get();

  // Reads the switch (the last reading counts).
  void ReadSwitch();
  bool IsOn() const { return m_on; }
  // Appends a copy, dropping the oldest beyond 801 images.
  void Add(const MScanImage& image);
  int GetCount() const { return m_images.GetSize(); }
  // Writes the files of every listed image, then empties the list.
  void WriteFiles();

  // The bitmap file of an 8-bit image: headers, grey palette and the padded rows.
  static std::vector<BYTE> Bitmap(const MImage& image);

 private:
  MFrameExport() = default;
  void SaveScanImageToFile(const MString& folder, const MScanImage& image);
  void SaveImageToFile(const MString& folder, const MImage& image, LONG frameNumber);
  void SaveEALPToFile(const MString& folder, const MIntegerArray& ealp, LONG frameNumber);

  bool m_on = false;
  MTypedPtrArray<MScanImage> m_images;
};
