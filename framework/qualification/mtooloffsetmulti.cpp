/*
 * Keeps one tool offset and one field of view per scanner channel and moves them to and from
 * binary and tagged storage. Most per-channel calls simply pass on to the channel's tool offset.
 * The channel count is stored apart from the two arrays, so a document can disagree with itself;
 * both readers therefore finish with a step that brings the count and the array sizes into
 * agreement. A read can thus return false and still have replaced the contents with whatever was
 * obtained.
 */
#include "framework/qualification/mtooloffsetmulti.h"

#include "framework/core/mexception.h"
#include "framework/math/marrayfiler.h"

namespace {

// Both tags are part of the stored form and are shared by the reader and the writer.
const TCHAR* const kToolOffsetsTag = _T("ChannelToolOffsets");
const TCHAR* const kFieldsOfViewTag = _T("ChannelFOV");

}  // namespace

MToolOffsetMulti::MToolOffsetMulti(int numChannels) {
  m_channelToolOffsets.SetGrowBy(1);
  m_channelFOV.SetGrowBy(1);
  SetNumChannels(numChannels);
}

MToolOffsetMulti::MToolOffsetMulti(const MToolOffsetMulti& other) = default;

MToolOffsetMulti& MToolOffsetMulti::operator=(const MToolOffsetMulti& other) = default;

MToolOffsetMulti::~MToolOffsetMulti() = default;

void MToolOffsetMulti::SetNumChannels(int n) {
  m_numChannels = n;
  m_channelToolOffsets.SetSize(n);
  // Overwrites each slot, including those that were there before, so no earlier qualification
  // carries over to the new set of channels.
  for (int i = 0; i < n; ++i) m_channelToolOffsets.GetAt(i) = MToolOffsetChannel();
  m_channelFOV.SetSize(n);
  for (int i = 0; i < n; ++i) m_channelFOV.GetAt(i).Clear();
}

void MToolOffsetMulti::SetChannelFieldOfView(int channel, const MFieldOfView& fieldOfView) {
  m_channelFOV.GetAt(channel) = fieldOfView;
}

void MToolOffsetMulti::SetChannelFittedComponents(int channel, bool ok,
                                                  const MTransform3D& transform,
                                                  const MGuidVersioned& calMap) {
  MToolOffsetChannel& offset = m_channelToolOffsets.GetAt(channel);
  // Works on a copy of the components in which only the first is replaced, so the others enter the
  // fit with their present values.
  MTransform3DArray fitted = offset.GetComponents();
  fitted.GetAt(0) = transform;
  offset.SetFittedComponents(ok, fitted, calMap);
}

const MTransform3D& MToolOffsetMulti::GetChannelCompleteTransform(int channel) const {
  return m_channelToolOffsets.GetAt(channel).GetCompleteTransform();
}

bool MToolOffsetMulti::IsChannelQualified(int channel) const {
  return m_channelToolOffsets.GetAt(channel).IsQualified();
}

bool MToolOffsetMulti::IsChannelQualifiedFor(int channel, const MGuidVersioned& calMap) const {
  return m_channelToolOffsets.GetAt(channel).IsQualifiedFor(calMap);
}

bool MToolOffsetMulti::SetChannelQualification(int channel, bool qualified,
                                               const MTransform3D& measured,
                                               const MGuidVersioned& calMap) {
  return m_channelToolOffsets.GetAt(channel).SetQualification(qualified, measured, calMap);
}

bool MToolOffsetMulti::AreChannelComponentsFitted(int channel) const {
  return m_channelToolOffsets.GetAt(channel).AreComponentsFitted();
}

void MToolOffsetMulti::SetChannelCompleteTransform(int channel, const MTransform3D& complete) {
  m_channelToolOffsets.GetAt(channel).SetCompleteTransform(complete);
}

// The count is corrected first because both sizes depend on it. A count of 12000 with 3 tool
// offsets becomes 3, so an absurd stored number never drives an allocation here. A count of 4 with
// 2 tool offsets stays 4 and both arrays are padded to 4. Arrays longer than the count are not
// cut.
void MToolOffsetMulti::Reconcile() {
  if (m_numChannels < 0 || m_numChannels > kMaxChannels) {
    m_numChannels = m_channelToolOffsets.GetSize();
  }
  if (m_channelToolOffsets.GetSize() < m_numChannels) m_channelToolOffsets.SetSize(m_numChannels);
  if (m_channelFOV.GetSize() < m_numChannels) m_channelFOV.SetSize(m_numChannels);
}

bool MToolOffsetMulti::WriteImp(MFiler& filer) const {
  // The number of tool offsets is written beside the channel count because the array may be longer
  // than the count.
  if (!kClassVersion.Write(filer) || !filer.WriteLong(m_numChannels) ||
      !filer.WriteLong(m_channelToolOffsets.GetSize())) {
    return false;
  }
  for (int i = 0; i < m_channelToolOffsets.GetSize(); ++i) {
    if (!m_channelToolOffsets.GetAt(i).WriteImp(filer)) return false;
  }
  return m_channelFOV.WriteBinary(filer);
}

bool MToolOffsetMulti::ReadChannelToolOffsets(MFiler& filer) {
  LONG count = 0;
  if (!filer.ReadLong(&count) || count < 0) return false;
  // Grows with the elements actually read, so a count the stream cannot back is never
  // allocated; elements already present read themselves.
  try {
    for (int i = 0; i < count; ++i) {
      if (i == m_channelToolOffsets.GetSize()) m_channelToolOffsets.AddNew();
      if (!m_channelToolOffsets.GetAt(i).ReadImp(filer)) {
        // Drops the element that failed halfway and keeps the ones before it: a failure at index 2
        // leaves two tool offsets.
        m_channelToolOffsets.SetSize(i);
        return false;
      }
    }
    // Removes surplus elements from before the read; with 5 present and a stored count of 3, the
    // last two go.
    m_channelToolOffsets.SetSize(count);
    return true;
  } catch (const MException&) {
    // After an exception the state of the last element is unknown, so nothing is kept; Reconcile
    // then refills the array to the channel count.
    m_channelToolOffsets.RemoveAll();
    return false;
  }
}

// The size follows the boxes read, not the channel count, so the callers rely on Reconcile to add
// slots that are missing.
void MToolOffsetMulti::TakeBoxes(const MArray<MBoundingBox2D, const MBoundingBox2D&>& boxes) {
  m_channelFOV.SetSize(boxes.GetSize());
  for (int i = 0; i < boxes.GetSize(); ++i) {
    m_channelFOV.GetAt(i).Set(boxes[i].Min, boxes[i].Max);
  }
}

bool MToolOffsetMulti::ReadLegacyBoxes(MFiler& filer) {
  MArray<MBoundingBox2D, const MBoundingBox2D&> boxes;
  const bool ok = ReadArrayBinary(filer, boxes);
  // The boxes are taken over even when the read failed, and the failure is reported through the
  // result.
  TakeBoxes(boxes);
  return ok;
}

bool MToolOffsetMulti::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // An unsupported version returns before anything is changed, unlike the failures further down.
  if (version < 1 || version > 2) return false;
  LONG numChannels = 0;
  bool ok = filer.ReadLong(&numChannels);
  // Has to be noted before Reconcile, which replaces a count out of range and would hide the error
  // from the result.
  const bool inRange = numChannels >= 0 && numChannels <= kMaxChannels;
  m_numChannels = numChannels;
  // The results are combined with &= rather than &&, so a failed part does not skip the following
  // ones and Reconcile is always reached.
  ok &= ReadChannelToolOffsets(filer);
  if (version == 2) {
    ok &= m_channelFOV.ReadBinary(filer);
  } else {
    ok &= ReadLegacyBoxes(filer);
  }
  Reconcile();
  return ok && inRange;
}

bool MToolOffsetMulti::ReadTaggedChannels(MFilerTagged& filer, const MToolOffsetMulti& deflt) {
  m_channelToolOffsets.RemoveAll();
  m_channelToolOffsets.SetGrowBy(100);
  // The first channel of the default object serves as the default for all channels, whatever their
  // number.
  const MToolOffsetChannel defaultChannel = deflt.m_channelToolOffsets.GetSize() > 0
                                                ? deflt.m_channelToolOffsets.GetAt(0)
                                                : MToolOffsetChannel();
  const MString tag(kToolOffsetsTag);
  LONG count = 0;
  // If the size key is absent, the huge default lets the loop run until an element group is
  // missing. The list then ends there without counting as incomplete.
  const bool counted = filer.ReadLong(tag + _T("Size"), &count, 2147483647);
  for (int i = 0; i < count; ++i) {
    // Reading into a temporary keeps an element that failed out of the array.
    MToolOffsetChannel scratch;
    if (!scratch.ReadTaggedGroup(filer, marray_filer::ElementTag(tag, i), defaultChannel)) break;
    m_channelToolOffsets.Add(scratch);
  }
  // A stored size of 3 with only 2 readable elements gives false; without a stored size any number
  // is accepted.
  return !counted || m_channelToolOffsets.GetSize() == count;
}

void MToolOffsetMulti::ReadTaggedLegacyBoxes(MFilerTagged& filer) {
  MArray<MBoundingBox2D, const MBoundingBox2D&> boxes;
  ReadArrayTagged(filer, kFieldsOfViewTag, boxes, MBoundingBox2D());
  TakeBoxes(boxes);
}

bool MToolOffsetMulti::ReadTagged(MFilerTagged& filer, const MString& tag,
                                  const MToolOffsetMulti& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  LONG numChannels = 0;
  const bool haveCount = filer.ReadLong(_T("NumChannels"), &numChannels, 0);
  m_numChannels = numChannels;
  // A list that stops short of its stored count is a failed read.
  bool complete = ReadTaggedChannels(filer, deflt);
  if (haveCount) {
    const MFieldOfView defaultView =
        deflt.m_channelFOV.GetSize() > 0 ? deflt.m_channelFOV.GetAt(0) : MFieldOfView();
    // The read stands on the left of && so that the fields of view are fetched even when the tool
    // offsets were incomplete.
    complete = m_channelFOV.Read(filer, kFieldsOfViewTag, defaultView) && complete;
  } else {
    // Documents without a channel count hold the fields of view as bare boxes. Tagged readers
    // move forward only, so the boxes are read in place of the fields of view.
    ReadTaggedLegacyBoxes(filer);
  }
  // Runs for the legacy form too. There the count is the default 0, so no slots are added to what
  // was read.
  Reconcile();
  return filer.EndGroup() && haveCount && complete;
}

bool MToolOffsetMulti::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const MString toolOffsetsTag(kToolOffsetsTag);
  bool ok = filer.WriteLong(_T("NumChannels"), m_numChannels) &&
            filer.WriteLong(toolOffsetsTag + _T("Size"), m_channelToolOffsets.GetSize());
  // Stops at the first failed element, but the group is still closed below. The element tags are
  // formed by the same ElementTag call as in ReadTaggedChannels, which has to find them again.
  for (int i = 0; ok && i < m_channelToolOffsets.GetSize(); ++i) {
    ok = m_channelToolOffsets.GetAt(i).WriteTagged(filer,
                                                   marray_filer::ElementTag(toolOffsetsTag, i));
  }
  ok = ok && m_channelFOV.Write(filer, kFieldsOfViewTag);
  return filer.EndGroup() && ok;
}
