/*
 * Collects copies of scan images in a bounded list and later turns each into three files.
 * WriteFiles walks the list oldest first and passes the folder and the image to the three Save
 * methods, which build their paths with FileName. A file that cannot be opened does not stop the
 * ones after it.
 */
#include "scanserver/KeskDscanner/acquisition/mframeexport.h"

#include <cstdio>
#include <cstring>

#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/files/text_file.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

namespace {

// The patterns use %.3d, which pads to at least three digits: frame 7 gives 007, while frame 1234
// keeps all four.
MString FileName(const MString& folder, const TCHAR* pattern, LONG frameNumber) {
  MString name;
  name.Format(pattern, static_cast<const TCHAR*>(folder), static_cast<int>(frameNumber));
  return name;
}

MString Folder() {
  IInFilerTaggedRegistry registry(_T("CloudExport"));
  registry.SetRootKey(1);
  MString folder;
  registry.ReadString(_T("TemplateDir"), &folder, _T("C:\\Temp\\DV"));
  return folder;
}

// Appends the low bytes of value, lowest first, whatever the machine's byte order: 19778 is
// 0x4D42, so two bytes come out as 42 4D, the BM that opens a bitmap file.
void PutLE(std::vector<BYTE>& out, ULONG value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

MFrameExport& MFrameExport::Get() {
  static MFrameExport exporter;
  return exporter;
}

void MFrameExport::ReadSwitch() {
  IInFilerTaggedRegistry registry(_T("CloudExport"));
  registry.SetRootKey(1);
  bool on = false;
  registry.ReadBool(_T("Running"), &on, false);
  m_on = on;
}

void MFrameExport::Add(const MScanImage& image) {
  // Makes room before appending: with 801 images held, 801 > 800 drops index 0, the oldest, and
  // the append brings the count back to 801.
  if (m_images.GetSize() > kMaxImages - 1) m_images.RemoveAt(0);
  m_images.Add(image);
}

void MFrameExport::WriteFiles() {
  for (int i = 0; i < m_images.GetSize(); ++i) {
    const MScanImage& image = m_images.GetAt(i);
    const MString folder = Folder();
    SaveScanImageToFile(folder, image);
    SaveImageToFile(folder, image.Image, image.ImageNumber);
    SaveEALPToFile(folder, image.EALPValues, image.ImageNumber);
  }
  m_images.SetSize(0);
}

void MFrameExport::SaveScanImageToFile(const MString& folder, const MScanImage& image) {
  MLoggerScope scope(&GetDriverLogger(), _T("SaveScanImageToFile(const MImage& image, mlong iFrameNumber)"),
                     _T(__FILE__), __LINE__);
  FILE* file = platform::OpenPrivateFile(
      static_cast<const TCHAR*>(FileName(folder, _T("%s\\image (%.3d).simg"), image.ImageNumber)), "wb");
  if (file == nullptr) return;
  {
    // The block destroys both filers while the file is still open, before fclose.
    IOutFilerBinary writer(file);
    MFiler filer(nullptr, &writer);
    image.WriteBinary(filer);
  }
  std::fclose(file);
}

std::vector<BYTE> MFrameExport::Bitmap(const MImage& image) {
  const ULONG w = image.GetWidth();
  const ULONG h = image.GetHeight();
  // Bitmap rows are padded to a multiple of four bytes: width 5 gives (40 + 31) / 32 * 4 = 8.
  const ULONG rowBytes = (w * 8 + 31) / 32 * 4;
  const ULONG size = rowBytes * h;
  std::vector<BYTE> out;
  out.reserve(1078 + size);
  PutLE(out, 19778, 2);
  PutLE(out, 14 + 40 + 1024 + size, 4);
  PutLE(out, 0, 4);
  // Where the pixels begin: 14 bytes of file header, 40 of info header and 1024 of palette.
  PutLE(out, 1078, 4);
  PutLE(out, 40, 4);
  PutLE(out, w, 4);
  // A positive height means bottom-up rows, so the first row written is the bottom line of the
  // picture.
  PutLE(out, h, 4);
  PutLE(out, 1, 2);
  PutLE(out, 8, 2);
  PutLE(out, 0, 4);
  PutLE(out, size, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 256, 4);
  PutLE(out, 0, 4);
  // Blue, green and red all equal i and the fourth byte is zero: i = 128 gives 80 80 80 00.
  for (int i = 0; i < 256; ++i) PutLE(out, static_cast<ULONG>(i) * 0x010101, 4);
  const BYTE* pixels = image.GetPixels();
  for (ULONG r = 0; r < h; ++r) {
    out.insert(out.end(), pixels + std::size_t{r} * w, pixels + std::size_t{r} * w + w);
    // rowBytes is w rounded up, so the unsigned difference does not wrap; width 5 appends three
    // zeros.
    out.resize(out.size() + (rowBytes - w), 0);
  }
  return out;
}

void MFrameExport::SaveImageToFile(const MString& folder, const MImage& image, LONG frameNumber) {
  const TCHAR* location = _T("SaveImageToFile(const MImage& image, mlong iFrameNumber)");
  MLoggerScope scope(&GetDriverLogger(), location, _T(__FILE__), __LINE__);
  const std::vector<BYTE> bitmap = Bitmap(image);
  FILE* file = platform::OpenPrivateFile(
      static_cast<const TCHAR*>(FileName(folder, _T("%s\\image (%.3d).bmp"), frameNumber)), "wb");
  bool saved = file != nullptr && std::fwrite(bitmap.data(), 1, bitmap.size(), file) == bitmap.size();
  // Buffered bytes may fail to reach the file only at fclose, so its result counts too. It stands
  // first in the condition so that the file is closed even after a short write.
  if (file != nullptr) saved = std::fclose(file) == 0 && saved;
  if (!saved) LogDriverRecord(MLogError, _T(__FILE__), __LINE__, location, _T("SaveBitmap(sName, image) is NULL"));
}

void MFrameExport::SaveEALPToFile(const MString& folder, const MIntegerArray& ealp, LONG frameNumber) {
  MLoggerScope scope(&GetDriverLogger(), _T("SaveEALPToFile(const MIntegerArray& aEALP, mlong iFrameNumber)"),
                     _T(__FILE__), __LINE__);
  FILE* file = platform::OpenPrivateFile(
      static_cast<const TCHAR*>(FileName(folder, _T("%s\\EALP (%.3d).txt"), frameNumber)), "w");
  if (file == nullptr) return;
  // The ASCII filer's lines: the count, then each value.
  if (std::fprintf(file, "Long: %d\n", static_cast<int>(ealp.GetSize())) > 0) {
    for (int i = 0; i < ealp.GetSize(); ++i) {
      if (std::fprintf(file, "Long: %d\n", static_cast<int>(ealp[i])) <= 0) break;
    }
  }
  std::fclose(file);
}
