// MImageBuffer: hands sensor images from the capture thread to the conversion thread without
// copying pixels. A fixed pool of 160 scanner image objects circulates: free images wait in the
// store queue, images holding a frame in the unconsumed queue (oldest first), and each image
// is at any time in one queue or with one of the two threads. The capture thread gets the
// image freed last, so that a road that keeps up writes into the few images in flight, whose
// pages are mapped and cached, not into all 160 in turn. When the conversion thread falls
// behind and no free image is left, the capture thread gets the oldest unconsumed image to
// overwrite: that frame is lost (logged and counted).
//
// Every operation holds the buffer's lock. The image event is manual-reset and signalled
// while the unconsumed queue holds images.
#pragma once

#include <chrono>
#include <optional>

#include "framework/core/mmutex.h"
#include "scanserver/interfaces/keskdscanner.h"

// The result of the scanner link as a COM result: 0 S_OK, 290000 M_ERR_NOT_SUPPORTED, any
// other code E_FAIL.
HRESULT ScannerErrorToHResult(LONG code);

class MImageBuffer {
 public:
  static constexpr int kPoolSize = 160;

  // A ring of image pointers, oldest first, holding one reference per image; it grows one
  // slot at a time and never shrinks.
  class Queue {
   public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() { delete[] m_slots; }

    // Takes the caller's reference over; raises MErrorOutOfMemory (queue unchanged) when the
    // ring cannot grow.
    void Push(DICoMScannerImage* image);
    // The oldest and the newest image with their reference; the queue must not be empty.
    DICoMScannerImage* Pop();
    DICoMScannerImage* PopNewest();
    // The i-th oldest image, borrowed.
    DICoMScannerImage* At(int i) const { return m_slots[(m_head + i) % m_capacity]; }
    bool IsEmpty() const { return m_count == 0; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }

   private:
    void SetCapacity(int n);

    DICoMScannerImage** m_slots = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growBy = 1;
    int m_head = 0;
  };

  MImageBuffer();
  ~MImageBuffer();
  MImageBuffer(const MImageBuffer&) = delete;
  MImageBuffer& operator=(const MImageBuffer&) = delete;

  // Creates the 160 images of the pool with storage for width x height pixels; false (the
  // buffer emptied) when an image cannot be made.
  bool InitialiseImageList(LONG width, LONG height);
  // The free image given back last, or the oldest unconsumed one (its frame lost) when none is
  // free; false when not ready or both queues are empty.
  bool GetImageToStore(DICoMScannerImage** image);
  // The capture thread hands a filled image over (queued as unconsumed), or gives back one it
  // did not fill (queued as free); both release the image instead when the buffer is not
  // ready, and null the caller's pointer.
  bool ReturnImageToStore(DICoMScannerImage** image);
  bool CancelImageToStore(DICoMScannerImage** image);
  // The oldest or the newest unconsumed image; false when not ready or none is waiting.
  bool GetOldestImageToConvert(DICoMScannerImage** image);
  bool GetMostRecentImageToConvert(DICoMScannerImage** image);
  // The conversion thread gives a converted image back (queued as free; released when the
  // buffer is not ready).
  bool ReturnImageToConvert(DICoMScannerImage** image);
  bool HasImagesToConvert();
  LONG GetNumberOfImagesToConvert();
  // The frame number of the newest unconsumed image, -1 when none waits.
  LONG GetMostRecentFrameNumber();
  HANDLE GetImageEvent() const { return m_imageEvent; }
  // Releases every queued image; not ready until the next InitialiseImageList.
  bool Clear();
  // Frames overwritten before conversion since construction.
  ULONG GetLostImageCount();
  // A lost frame is logged at most once in this time: the frames lost meanwhile are counted,
  // and the next record (or the buffer's clearing) says how many.
  static constexpr std::chrono::milliseconds kLostRecordInterval{1000};

 private:
  bool TakeUnconsumed(DICoMScannerImage** image, bool newest);
  void ReleaseQueue(Queue& queue);
  // Under the lock: counts a lost frame and logs it unless a record was written less than the
  // interval ago.
  void LoseImage();
  void LogUnloggedLosses();

  Queue m_storeQueue;
  Queue m_unconsumedQueue;
  MMutex m_lock;
  bool m_ready = false;
  HANDLE m_imageEvent;
  ULONG m_lost = 0;
  ULONG m_unlogged = 0;  // lost since the last record
  std::optional<std::chrono::steady_clock::time_point> m_lostRecord;  // the last record's time
};
