/*
 * Moves image pointers with their references between two ring queues under one lock.
 * InitialiseImageList has to succeed first, since the getters hand out nothing until the ready
 * flag is set. A frame's image leaves through GetImageToStore, enters the unconsumed queue through
 * ReturnImageToStore, leaves again through TakeUnconsumed and goes back to the store queue through
 * ReturnImageToConvert. The event changes under the same lock as the queues, which keeps it in
 * step with them.
 */
#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"

#include <new>

#include "framework/core/mexception.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

HRESULT ScannerErrorToHResult(LONG code) {
  if (code == 0) return S_OK;
  if (code == 290000) return M_ERR_NOT_SUPPORTED;
  return E_FAIL;
}

void MImageBuffer::Queue::SetCapacity(int n) {
  if (n == m_capacity) return;
  auto* slots = new (std::nothrow) DICoMScannerImage*[n];
  if (slots == nullptr) ThrowOutOfMemory();
  // Unrolls the ring so that the oldest image lands in slot 0: with capacity 3 and head 2, slots
  // 2, 0, 1 move to 0, 1, 2. An empty ring skips the loop and with it the modulo by a capacity of
  // 0.
  for (int k = 0; k < m_count; ++k) slots[k] = m_slots[(m_head + k) % m_capacity];
  delete[] m_slots;
  m_slots = slots;
  m_head = 0;
  m_capacity = n;
}

void MImageBuffer::Queue::Push(DICoMScannerImage* image) {
  // The first push grows the capacity from 0 to 1, so the modulo below has a divisor.
  if (m_count == m_capacity) SetCapacity(m_capacity + m_growBy);
  m_slots[(m_head + m_count) % m_capacity] = image;
  ++m_count;
}

DICoMScannerImage* MImageBuffer::Queue::Pop() {
  DICoMScannerImage* image = m_slots[m_head];
  --m_count;
  if (++m_head == m_capacity) m_head = 0;
  return image;
}

DICoMScannerImage* MImageBuffer::Queue::PopNewest() {
  // With head 2, three images and capacity 4, the newest is in slot (2 + 3 - 1) % 4 = 0. The head
  // stays, as the oldest image has not moved.
  DICoMScannerImage* image = m_slots[(m_head + m_count - 1) % m_capacity];
  --m_count;
  return image;
}

MImageBuffer::MImageBuffer() : m_imageEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

MImageBuffer::~MImageBuffer() {
  // The queues' destructors free only their slot arrays, so the image references have to be
  // released here.
  Clear();
  CloseHandle(m_imageEvent);
}

void MImageBuffer::ReleaseQueue(Queue& queue) {
  while (!queue.IsEmpty()) queue.Pop()->Release();
}

bool MImageBuffer::InitialiseImageList(LONG width, LONG height) {
  bool filled = true;
  {
    // The lock ends with this block, before the failure path calls Clear, which takes it itself.
    MMutexLock lock(m_lock);
    for (int i = 0; i < kPoolSize && filled; ++i) {
      CComPtr<DICoMScannerImage> image;
      CComPtr<IScannerImageInternal> internal;
      filled = SUCCEEDED(CoCreateInstance(CLSID_CoMScannerImageM, nullptr, CLSCTX_ALL,
                                          IID_DICoMScannerImage, reinterpret_cast<void**>(&image))) &&
               SUCCEEDED(image->QueryInterface(IID_IScannerImageInternal,
                                               reinterpret_cast<void**>(&internal))) &&
               SUCCEEDED(internal->_InitStorage(width, height));
      // Detach hands the reference to the queue. After a failure the smart pointers release the
      // half-made image.
      if (filled) m_storeQueue.Push(image.Detach());
    }
    if (filled) m_ready = true;
  }
  if (!filled) Clear();
  return filled;
}

bool MImageBuffer::GetImageToStore(DICoMScannerImage** image) {
  MLoggerScope scope(&GetDriverLogger(), _T("MImageBuffer::GetImageToStore()"), _T(__FILE__), __LINE__);
  MMutexLock lock(m_lock);
  *image = nullptr;
  if (!m_ready) return false;
  if (!m_storeQueue.IsEmpty()) {
    // The image freed last: its pixels are still mapped and cached.
    *image = m_storeQueue.PopNewest();
    return true;
  }
  if (m_unconsumedQueue.IsEmpty()) return false;
  LoseImage();
  *image = m_unconsumedQueue.Pop();
  // The conversion thread would otherwise find the event set and no image, again and again.
  if (m_unconsumedQueue.IsEmpty()) ResetEvent(m_imageEvent);
  return true;
}

// The first loss is logged at once. Losses at 0, 200, 700 and 1300 ms give two records, the second
// reporting 2 more, while m_lost rises by 4.
void MImageBuffer::LoseImage() {
  ++m_lost;
  const auto now = std::chrono::steady_clock::now();
  if (m_lostRecord && now - *m_lostRecord < kLostRecordInterval) {
    ++m_unlogged;
    return;
  }
  m_lostRecord = now;
  MString message = _T("Removing unconsumed image from image buffer. Image will be lost.");
  if (m_unlogged > 0) {
    MString more;
    more.Format(_T(" %u more images were lost since the last such record."),
                static_cast<unsigned>(m_unlogged));
    message += more;
    m_unlogged = 0;
  }
  LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, _T("MImageBuffer::GetImageToStore()"),
                  message);
}

void MImageBuffer::LogUnloggedLosses() {
  if (m_unlogged == 0) return;
  MString message;
  message.Format(_T("%u more images were lost since the last record of a lost image."),
                 static_cast<unsigned>(m_unlogged));
  LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, _T("MImageBuffer::Clear()"), message);
  m_unlogged = 0;
  // Without a record time the next loss is logged at once.
  m_lostRecord.reset();
}

bool MImageBuffer::ReturnImageToStore(DICoMScannerImage** image) {
  MMutexLock lock(m_lock);
  if (*image != nullptr) {
    if (m_ready) {
      // If Push throws, the caller's pointer has not been nulled yet, so the caller still owns the
      // image.
      m_unconsumedQueue.Push(*image);
      SetEvent(m_imageEvent);
    } else {
      (*image)->Release();
    }
  }
  *image = nullptr;
  return true;
}

// An unfilled image goes to the free queue just like a converted one, so the event is not set for
// it.
bool MImageBuffer::CancelImageToStore(DICoMScannerImage** image) { return ReturnImageToConvert(image); }

bool MImageBuffer::ReturnImageToConvert(DICoMScannerImage** image) {
  MMutexLock lock(m_lock);
  if (*image != nullptr) {
    // Clear reaches only queued images; one that was out with a thread is released here if it
    // comes back while the buffer is not ready.
    if (m_ready) {
      m_storeQueue.Push(*image);
    } else {
      (*image)->Release();
    }
  }
  *image = nullptr;
  return true;
}

// Taking the newest image leaves the older ones queued; they are neither dropped nor counted as
// lost.
bool MImageBuffer::TakeUnconsumed(DICoMScannerImage** image, bool newest) {
  MMutexLock lock(m_lock);
  *image = nullptr;
  if (!m_ready || m_unconsumedQueue.IsEmpty()) return false;
  *image = newest ? m_unconsumedQueue.PopNewest() : m_unconsumedQueue.Pop();
  if (m_unconsumedQueue.IsEmpty()) ResetEvent(m_imageEvent);
  return true;
}

bool MImageBuffer::GetOldestImageToConvert(DICoMScannerImage** image) { return TakeUnconsumed(image, false); }

bool MImageBuffer::GetMostRecentImageToConvert(DICoMScannerImage** image) { return TakeUnconsumed(image, true); }

bool MImageBuffer::HasImagesToConvert() {
  MMutexLock lock(m_lock);
  return !m_unconsumedQueue.IsEmpty();
}

LONG MImageBuffer::GetNumberOfImagesToConvert() {
  MMutexLock lock(m_lock);
  return m_unconsumedQueue.GetCount();
}

LONG MImageBuffer::GetMostRecentFrameNumber() {
  MMutexLock lock(m_lock);
  if (m_unconsumedQueue.IsEmpty()) return -1;
  LONG number = -1;
  // At lends the image without a reference, so there is nothing to release; the lock keeps it in
  // the queue during the call.
  m_unconsumedQueue.At(m_unconsumedQueue.GetCount() - 1)->GetFrameNumber(&number);
  return number;
}

bool MImageBuffer::Clear() {
  MMutexLock lock(m_lock);
  LogUnloggedLosses();
  ReleaseQueue(m_storeQueue);
  // The getters now return false. m_lost is left alone, so its count carries on across a clear.
  m_ready = false;
  ResetEvent(m_imageEvent);
  ReleaseQueue(m_unconsumedQueue);
  return true;
}

ULONG MImageBuffer::GetLostImageCount() {
  MMutexLock lock(m_lock);
  return m_lost;
}
