// MToolOffsetMulti: per scanner channel, the channel's tool offset (from the positioning
// element's frame to the channel's frame) and its field of view, both indexed by the channel
// number. A slot reached while empty receives a default tool offset or an empty field of view.
// Channel numbers are not checked: callers pass numbers below GetNumChannels, for which every
// read leaves both arrays holding a slot.
#pragma once

#include "framework/qualification/mtooloffset.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mfieldofviewset.h"

using MToolOffsetChannelArray = MTypedPtrArray<MToolOffsetChannel>;

class MToolOffsetMulti {
 public:
  static constexpr MClassVersion kClassVersion{_T("MToolOffsetMulti"), 2};
  // A stored channel count above this (or below 0) makes a binary read fail.
  static constexpr int kMaxChannels = 10000;

  explicit MToolOffsetMulti(int numChannels = 1);
  MToolOffsetMulti(const MToolOffsetMulti& other);
  MToolOffsetMulti& operator=(const MToolOffsetMulti& other);
  virtual ~MToolOffsetMulti();

  // The group of tag: "NumChannels" and the two arrays; without "NumChannels" the legacy form
  // (the fields of view as bounding boxes) is read and the result is false.
  virtual bool ReadTagged(MFilerTagged& filer, const MString& tag, const MToolOffsetMulti& deflt);
  // Versions 1 (fields of view as bounding boxes) and 2.
  virtual bool ReadImp(MFiler& filer);
  virtual bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // Version 2.
  virtual bool WriteImp(MFiler& filer) const;
  virtual bool SetChannelQualification(int channel, bool qualified, const MTransform3D& measured,
                                       const MGuidVersioned& calMap);
  virtual bool AreChannelComponentsFitted(int channel) const;
  virtual void SetChannelCompleteTransform(int channel, const MTransform3D& complete);

  // n default channel tool offsets (previous ones discarded) and n fields of view whose boxes
  // are all zeros (names kept).
  void SetNumChannels(int n);
  int GetNumChannels() const { return m_numChannels; }

  void SetChannelFieldOfView(int channel, const MFieldOfView& fieldOfView);
  const MFieldOfView& GetChannelFieldOfView(int channel) const { return m_channelFOV.GetAt(channel); }
  // The fit of the channel's tool offset with component 0 = transform.
  void SetChannelFittedComponents(int channel, bool ok, const MTransform3D& transform,
                                  const MGuidVersioned& calMap);
  const MTransform3D& GetChannelCompleteTransform(int channel) const;
  bool IsChannelQualified(int channel) const;
  bool IsChannelQualifiedFor(int channel, const MGuidVersioned& calMap) const;
  const MToolOffsetChannel& GetChannelToolOffset(int channel) const {
    return m_channelToolOffsets.GetAt(channel);
  }

  const MToolOffsetChannelArray& GetChannelToolOffsets() const { return m_channelToolOffsets; }
  const MFieldOfViewSet& GetChannelFieldsOfView() const { return m_channelFOV; }

 private:
  bool ReadChannelToolOffsets(MFiler& filer);
  bool ReadLegacyBoxes(MFiler& filer);
  // False when a stored count of tool offsets was not reached.
  bool ReadTaggedChannels(MFilerTagged& filer, const MToolOffsetMulti& deflt);
  void ReadTaggedLegacyBoxes(MFilerTagged& filer);
  void TakeBoxes(const MArray<MBoundingBox2D, const MBoundingBox2D&>& boxes);
  // After a read: a channel count out of range becomes the number of tool offsets read, and
  // both arrays get at least that many slots.
  void Reconcile();

  int m_numChannels = 0;
  MToolOffsetChannelArray m_channelToolOffsets;
  MFieldOfViewSet m_channelFOV;
};
