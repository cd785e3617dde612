/*
 * Saves and restores the extraction thresholds in a tagged and a binary form. The tagged form
 * finds members by name and fills gaps from a default set, while the binary form relies on
 * position and a leading version byte. Both collect success with &=, which does not short-circuit,
 * so a failed member does not stop the ones after it.
 */
#include "api/QuorinApi/mextractionparameters.h"

namespace {

// The channel mask of the channel number that versions 1 and 2 hold.
LONG ChannelMaskOf(LONG channel) {
  // Channels 0, 1 and 2 give the masks 1, 2 and 4; any other number gives 255, the member's
  // default.
  return channel >= 0 && channel <= 2 ? (LONG{1} << channel) : 255;
}

}  // namespace

bool MExtractionParameters::ReadTagged(MFilerTagged& filer, const MString& tag,
                                       const MExtractionParameters& deflt) {
  // Without the group the whole object becomes the default, Flag included, and EndGroup is not
  // called. Once the group opens, Flag keeps its value.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  bool ok = filer.ReadDouble(_T("XQuality"), &XQuality, deflt.XQuality);
  ok &= filer.ReadDouble(_T("XIntensity"), &XIntensity, deflt.XIntensity);
  ok &= filer.ReadDouble(_T("XMinIntensity"), &XMinIntensity, deflt.XMinIntensity);
  ok &= filer.ReadLong(_T("XChannelMask"), &XChannelMask, deflt.XChannelMask);
  ok &= filer.ReadDouble(_T("XPointInterval"), &XPointInterval, deflt.XPointInterval);
  ok &= filer.ReadLong(_T("ClippingBorder"), &ClippingBorder, deflt.ClippingBorder);
  ok &= filer.ReadByte(_T("Mask"), &Mask, deflt.Mask);
  ok &= filer.ReadByte(_T("MaskValue"), &MaskValue, deflt.MaskValue);
  ok &= filer.EndGroup();
  return ok;
}

bool MExtractionParameters::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= filer.WriteDouble(_T("XQuality"), XQuality);
  ok &= filer.WriteDouble(_T("XIntensity"), XIntensity);
  ok &= filer.WriteDouble(_T("XMinIntensity"), XMinIntensity);
  ok &= filer.WriteLong(_T("XChannelMask"), XChannelMask);
  ok &= filer.WriteDouble(_T("XPointInterval"), XPointInterval);
  ok &= filer.WriteLong(_T("ClippingBorder"), ClippingBorder);
  ok &= filer.WriteByte(_T("Mask"), Mask);
  ok &= filer.WriteByte(_T("MaskValue"), MaskValue);
  ok &= filer.EndGroup();
  return ok;
}

bool MExtractionParameters::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // Checked before any member is read, because the layout of an unknown version cannot be
  // followed.
  if (version < 1 || version > 7) return false;
  bool ok = true;
  // Version 1 starts directly with XQuality. The data carry no names, so the order of reads must
  // match WriteBinary exactly.
  if (version >= 2) ok &= filer.ReadDouble(&XMinIntensity);
  ok &= filer.ReadDouble(&XQuality);
  ok &= filer.ReadDouble(&XIntensity);
  if (version >= 3) {
    ok &= filer.ReadLong(&XChannelMask);
  } else {
    LONG channel = 0;
    const bool read = filer.ReadLong(&channel);
    // After a failed read channel could still be 0, which would select mask 1, so the old mask is
    // kept instead.
    if (read) XChannelMask = ChannelMaskOf(channel);
    ok &= read;
  }
  if (version >= 4) ok &= filer.ReadDouble(&XPointInterval);
  if (version >= 5) ok &= filer.ReadLong(&ClippingBorder);
  if (version >= 6) {
    ok &= filer.ReadByte(&Mask);
    ok &= filer.ReadByte(&MaskValue);
  }
  if (version >= 7) ok &= filer.ReadByte(&Flag);
  return ok;
}

bool MExtractionParameters::WriteBinary(MFiler& filer) const {
  // The newest version is written whatever version was read. A new member needs a higher class
  // version, a raised limit in ReadBinary and a read guarded by that version.
  bool ok = kClassVersion.Write(filer);
  ok &= filer.WriteDouble(XMinIntensity);
  ok &= filer.WriteDouble(XQuality);
  ok &= filer.WriteDouble(XIntensity);
  ok &= filer.WriteLong(XChannelMask);
  ok &= filer.WriteDouble(XPointInterval);
  ok &= filer.WriteLong(ClippingBorder);
  ok &= filer.WriteByte(Mask);
  ok &= filer.WriteByte(MaskValue);
  ok &= filer.WriteByte(Flag);
  return ok;
}
