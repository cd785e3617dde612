/*
 * Sorts incoming scan images into one queue per channel and hands them out oldest first. AddImage
 * picks the queue, drops old images to fit its limit, then fires the events with the queues
 * unlocked; the readers end in TakeOldest, which removes the image and passes its reference to the
 * caller. m_lock covers queues, limits and counters, and AddImage takes m_firing before it.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturedimagedata.h"

#include <limits>

#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"

namespace {

// The image's channel: 0 without one or outside 0 to 2.
LONG ChannelOf(DICoMScannerImage* image) {
  CComPtr<DIScannerImage2> withChannel;
  LONG channel = 0;
  if (FAILED(image->QueryInterface(IID_DIScannerImage2, reinterpret_cast<void**>(&withChannel))) ||
      FAILED(withChannel->get_ChannelNumber(&channel)) || channel < 0 ||
      channel >= CCoMCapturedImageData::kChannels) {
    return 0;
  }
  return channel;
}

}  // namespace

HRESULT CCoMCapturedImageData::AddImage(DICoMScannerImage* image) {
  if (!image) return E_POINTER;
  const LONG channelNumber = ChannelOf(image);
  LONG frame = -1;
  image->GetFrameNumber(&frame);
  // Held until both events are out, so a second adding thread can neither store nor announce its
  // image in between. m_lock can't do this, as handlers may call methods that take it.
  std::lock_guard<std::mutex> firing(m_firing);
  bool full = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    Channel& channel = m_channels[channelNumber];
    if (channel.fixedSize > 0) {
      // Makes room before the append. With a limit of 2 and frames 5 and 6 held, frame 7 drops 5,
      // the queue is back at 2 images and full is true again. Limits of 0 and -1 skip the loop and
      // never count as full.
      while (static_cast<LONG>(channel.images.size()) >= channel.fixedSize)
        channel.images.pop_front();
    }
    channel.images.emplace_back(image);
    ++channel.added;
    full = static_cast<LONG>(channel.images.size()) == channel.fixedSize;
  }
  IConnectionPoint* point = ConnectionPointInterface();
  int gone = 0;
  const LONG result = FireEvent(point, DISPID_OnNewScanImage, {variantarg::Long(frame)}, &gone);
  if (full) FireEvent(point, DISPID_OnBufferFull, {});
  // A lost client is reported to the adder even though the image stays stored and counted.
  return result == kRpcDisconnected || gone > 0 ? kRpcDisconnected : S_OK;
}

HRESULT CCoMCapturedImageData::NumImagesAdded(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *count = 0;
  // added only grows: images already read or dropped still count, so this is not the number
  // waiting.
  for (const Channel& channel : m_channels) *count += channel.added;
  return S_OK;
}

// The queue must not be empty; both callers test that first. Detach hands over the stored
// reference without an AddRef, so the pop that follows releases nothing.
void CCoMCapturedImageData::TakeOldest(Channel& channel, DICoMScannerImage** image, LONG* index) {
  LONG frame = -1;
  channel.images.front()->GetFrameNumber(&frame);
  *image = channel.images.front().Detach();
  channel.images.pop_front();
  if (index) *index = frame;
}

HRESULT CCoMCapturedImageData::GetScanImage(DICoMScannerImage** image, LONG* index) {
  if (!image) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  Channel* oldest = nullptr;
  LONG oldestFrame = std::numeric_limits<LONG>::max();
  for (Channel& channel : m_channels) {
    LONG frame = 0;
    if (channel.images.empty() || FAILED(channel.images.front()->GetFrameNumber(&frame))) continue;
    // Strictly smaller, so the lower channel wins a tie: front frames 9, 4 and 4 give channel 1.
    if (!oldest || frame < oldestFrame) {
      oldest = &channel;
      oldestFrame = frame;
    }
  }
  *image = nullptr;
  if (index) *index = -1;
  if (oldest) TakeOldest(*oldest, image, index);
  return S_OK;
}

void CCoMCapturedImageData::Resize(Channel& channel, LONG size) {
  if (size == channel.fixedSize) return;
  if (size != -1) {
    // Going from 3 to 1 drops the two oldest of three images, and 0 empties the queue at once.
    // Only -1 skips the trimming and keeps what is held.
    const size_t keep = size > 0 ? static_cast<size_t>(size) : 0;
    while (channel.images.size() > keep) channel.images.pop_front();
  }
  channel.fixedSize = size;
}

HRESULT CCoMCapturedImageData::SetFixedSize(LONG size) { return SetFixedSizeChannel(0, size); }

HRESULT CCoMCapturedImageData::NumImagesAddedForChannel(LONG channel, LONG* count) {
  if (!ValidChannel(channel)) return E_INVALIDARG;
  if (!count) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *count = m_channels[channel].added;
  return S_OK;
}

HRESULT CCoMCapturedImageData::GetScanImageFromChannel(LONG channel, DICoMScannerImage** image,
                                                       LONG* index) {
  if (!ValidChannel(channel)) return E_INVALIDARG;
  if (!image) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *image = nullptr;
  if (index) *index = -1;
  if (!m_channels[channel].images.empty()) TakeOldest(m_channels[channel], image, index);
  return S_OK;
}

HRESULT CCoMCapturedImageData::SetFixedSizeChannel(LONG channel, LONG size) {
  if (!ValidChannel(channel)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_lock);
  Resize(m_channels[channel], size);
  return S_OK;
}

HRESULT CCoMCapturedImageData::SetFixedSizeAllChannels(LONG size) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (Channel& channel : m_channels) Resize(channel, size);
  return S_OK;
}

HRESULT CCoMCapturedImageData::PutElement(IUnknown* element) {
  if (!element) return E_POINTER;
  CComPtr<DICoMScannerImage> image;
  const HRESULT hr =
      element->QueryInterface(IID_DICoMScannerImage, reinterpret_cast<void**>(&image));
  return FAILED(hr) ? hr : AddImage(image);
}

HRESULT CCoMCapturedImageData::GetElement(IUnknown** element, LONG* index) {
  if (!element) return E_POINTER;
  DICoMScannerImage* image = nullptr;
  // With nothing waiting, image stays null and the caller gets null with S_OK.
  const HRESULT hr = GetScanImage(&image, index);
  *element = image;
  return hr;
}

HRESULT CCoMCapturedImageData::NumElements(LONG* count) { return NumImagesAdded(count); }

HRESULT CCoMCapturedImageData::SetElementsFixedSize(LONG size) { return SetFixedSize(size); }
