// The receive tables of the fuzz targets: every message a control or data connection can
// receive, bound to one reply record and one image buffer (their class ids lie within one
// window of 256, so one table holds them all).
#pragma once

#include <memory>

#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"
#include "scanserver/KeskDscanner/link/kmessagereceivetable.h"

// The member order matters: initialisers run from top to bottom before the constructor body, and
// destruction runs in reverse, so the table goes before the record and the image storage.
struct FuzzReceiveTable {
  // The frame decoder target sizes its receive buffer from this: 2 * 4096 + 10 = 8202 bytes.
  static constexpr std::uint32_t kImageCapacity = 4096;

  FuzzReceiveTable() {
    KReplyRecord* r = record.get();
    KMessage* messages[] = {
        new KMessageKeskDCommandAcknowledgment(r), new KMessageKeskDReply_GetLP(r),
        new KMessageKeskDReply_GetSensorInfo(r), new KMessageKeskDReply_GetVideoWindow(r),
        new KMessageKeskDReply_GetIntensityLUT(r), new KMessageKeskDReply_GetIntensityGain(r),
        new KMessageKeskDReply_GetPixelRate(r), new KMessageKeskDReply_ControlPCBRunCmd(r),
        new KMessageKeskDReply_GetImageHwCompressionDynThreshVers(),
        new KMessageKeskDReply_GetPerLineLPTable(r), new KMessageKeskDReply_GetDLPC(r),
        new KMessageKeskDReply_GetLinearisationLPLUT(r),
        new KMessageKeskDReply_GetLinearisationLPLUTFeedback(r), new KMessageKeskDReply_FileSize(r),
        new KMessageKeskDReply_ProgressUI8(r), new KMessageKeskDReply_ProgressUI16(r),
        new KMessageKeskDReply_GetFPGATable(r), new KMessageKeskDReply_ExecShellCmd(r),
        new KMessageKeskDReply_GetFrameInfo(r), new KMessageKeskDReply_U8(r),
        new KMessageKeskDReply_U16(r), new KMessageKeskDReply_U32(r),
        new KMessageKeskDReply_Double(r), new KMessageKeskDReply_GetSpotLaserAuto(r),
        new KMessageKeskDReply_GetLEDState(r), new KMessageKeskDReply_EnumUserMemory(r),
        new KMessageKeskDReply_GetCaptureTimeParameters(r), new KMessageKeskDLifetickRequest,
        new KMessageKeskDLifetickReply, image,
    };
    // The image message is given the addresses of the two members, not their values, so this
    // object must stay in place while the message is in use.
    image->SetTarget(&buffer, &capacity);
    // The message decoder target uses the result of Lookup without a null check, so each id in its
    // list needs its message added here.
    for (KMessage* m : messages) table.Add(m);
  }

  std::unique_ptr<KReplyRecord> record = std::make_unique<KReplyRecord>();
  std::unique_ptr<std::uint8_t[]> storage = std::make_unique<std::uint8_t[]>(kImageCapacity);
  // Must stay below storage, which has to be allocated before its address is taken.
  std::uint8_t* buffer = storage.get();
  std::uint32_t capacity = kImageCapacity;
  // Kept under its own type because SetTarget is called on it before it joins the others as a
  // KMessage.
  KMessageKeskDData_Image* image = new KMessageKeskDData_Image;
  KMessageReceiveTable table;
};
