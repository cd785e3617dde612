/*
 * Buffers accepted scan lines in one queue per channel and hands them out singly. AddScanLine
 * stores a line under the object lock, sets the channel's event and then queues the frame number;
 * the notification thread turns queued numbers and the buffer-full signal into events for the
 * clients. Readers either ask at once or first wait on the channel events, and both ways end in
 * the same two methods that take a line out under the lock.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureddata.h"

#include "framework/filers/mregistryfiler.h"
#include "platform/oleaut/variant.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "platform/types/hresult.h"

namespace {

// The frame number of a line; false when it cannot be read.
bool FrameOf(DICoMScannerLine* line, LONG& frame) {
  return line && SUCCEEDED(line->get_FrameNumber(&frame));
}

// The setting "MaxBufferedScanLines"; the default when it is absent or below 1.
LONG ReadMaxBufferedLines(LONG deflt) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(1);
  LONG value = deflt;
  return registry.ReadLong(_T("MaxBufferedScanLines"), &value, deflt) && value > 0 ? value : deflt;
}

}  // namespace

CCoMCapturedData::CCoMCapturedData()
    : m_maxBufferedLines(ReadMaxBufferedLines(kDefaultMaxBufferedLines)),
      m_bufferFull(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_notificationThread(_T("PostThreadCapturedData"),
                           _T("PostThreadCapturedData::PostThreadCapturedDataFunction()"),
                           [this](DWORD index) { OnNotification(index); }) {
  for (Channel& channel : m_channels) channel.available = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The order of the handles must match the index test in OnNotification: 0 for queued frames, 1
  // for a full buffer.
  m_notificationThread.Start({m_frames.GetEvent(), m_bufferFull});
}

CCoMCapturedData::~CCoMCapturedData() {
  // Stopped before anything is freed, because the thread waits on m_bufferFull and calls back into
  // this object.
  m_notificationThread.Stop();
  for (LONG number = 0; number < kChannels; ++number) {
    const LONG dropped = m_channels[number].droppedByBound;
    if (dropped == 0) continue;
    MString message;
    message.Format(_T("Channel %ld dropped %ld lines beyond MaxBufferedScanLines"),
                   static_cast<long>(number), static_cast<long>(dropped));
    LogServiceWarning(_T(__FILE__), __LINE__, _T("CCoMCapturedData::~CCoMCapturedData()"), message);
  }
  for (Channel& channel : m_channels) {
    channel.lines.Clear();
    CloseHandle(channel.available);
  }
  CloseHandle(m_bufferFull);
}

HRESULT CCoMCapturedData::NumLinesAdded(LONG* count) {
  if (!count) return E_POINTER;
  ObjectLock lock(this);
  LONG total = 0;
  for (const Channel& channel : m_channels) total += channel.added;
  *count = total;
  return S_OK;
}

HRESULT CCoMCapturedData::AddScanLine(IUnknown* line) {
  if (!line) return E_POINTER;
  CComPtr<DICoMScannerLine> scanLine;
  HRESULT hr = line->QueryInterface(IID_DICoMScannerLine, reinterpret_cast<void**>(&scanLine));
  if (FAILED(hr)) return hr;
  LONG number = 0;
  CComPtr<DIScannerLine2> line2;
  if (FAILED(line->QueryInterface(IID_DIScannerLine2, reinterpret_cast<void**>(&line2))) ||
      FAILED(line2->get_ChannelNumber(&number))) {
    // Set again because a failed get_ChannelNumber may have written to it.
    number = 0;
  }
  if (!IsChannel(number)) return E_INVALIDARG;
  LONG frame = 0;
  // The result is ignored on purpose of storage: a line whose frame number cannot be read is still
  // buffered and announced.
  FrameOf(scanLine, frame);
  // The notification thread is woken once this object's lock is free (its firing takes the
  // lock); the queue's own order lock, taken before, keeps the frames in the order stored.
  std::unique_lock<std::mutex> queueOrder;
  bool full = false;
  bool firstDrop = false;
  {
    ObjectLock lock(this);
    Channel& channel = m_channels[number];
    if (channel.fixedSize > 0) {
      // Makes room before the push: with a fixed size of 3 and 3 lines buffered, one is dropped
      // and the new line brings the count back to 3. A fixed size of 0 does not come here but
      // falls under the general bound.
      Trim(channel, channel.fixedSize - 1);
    } else if (static_cast<LONG>(channel.lines.GetCount()) >= m_maxBufferedLines) {
      const LONG buffered = static_cast<LONG>(channel.lines.GetCount());
      Trim(channel, m_maxBufferedLines - 1);
      // Measured rather than assumed to be 1, because lifting a fixed size above the bound can
      // leave more lines than the bound allows. With a bound of 1000000 and 1000500 lines
      // buffered, the next line drops 501.
      channel.droppedByBound += buffered - static_cast<LONG>(channel.lines.GetCount());
      // Only the first drop since the last change of the fixed size is logged; later ones are just
      // counted, so a client that has stopped reading does not flood the log.
      firstDrop = !channel.dropped;
      channel.dropped = true;
    }
    channel.lines.Push(scanLine);
    ++channel.added;
    // A count of 1 means the queue was empty before the push, the only case in which the event can
    // be unset.
    if (channel.lines.GetCount() == 1) SetEvent(channel.available);  // set while lines are buffered
    // True for every line stored while the channel stays at its fixed size, not just the one that
    // first fills it: at size 3 with no reader, the third, fourth and fifth lines each signal.
    full = channel.fixedSize > 0 && static_cast<LONG>(channel.lines.GetCount()) == channel.fixedSize;
    queueOrder = std::unique_lock<std::mutex>(m_queueOrder);
  }
  m_frames.Push(frame);
  if (full) SetEvent(m_bufferFull);
  if (firstDrop) {
    MString message;
    message.Format(
        _T("Channel %ld holds %ld unread lines (MaxBufferedScanLines); the oldest are dropped"),
                   static_cast<long>(number), static_cast<long>(m_maxBufferedLines));
    LogServiceWarning(_T(__FILE__), __LINE__, _T("CCoMCapturedData::AddScanLine()"), message);
  }
  // The frame queued above may not have been delivered yet, so this can be the answer to an
  // earlier line.
  return m_hrLastDelivery.load();
}

HRESULT CCoMCapturedData::GetScanLine(IUnknown** line, LONG* index) {
  if (!line || !index) return E_POINTER;
  ObjectLock lock(this);
  Channel* chosen = nullptr;
  LONG smallest = 0;
  // Only the front line of each channel is compared, and a tie goes to the lower channel: fronts
  // of 7, 5 and 5 take from channel 1.
  for (Channel& channel : m_channels) {
    LONG frame = 0;
    if (channel.lines.IsEmpty() || !FrameOf(channel.lines.Front(), frame)) continue;
    if (!chosen || frame < smallest) {
      chosen = &channel;
      smallest = frame;
    }
  }
  if (chosen) {
    Take(*chosen, line, index);
  } else {
    *line = nullptr;
    *index = -1;
  }
  return S_OK;
}

HRESULT CCoMCapturedData::SetFixedSize(LONG size) {
  ObjectLock lock(this);
  for (Channel& channel : m_channels) {
    ApplyFixedSize(channel, size);
    // A size of 0 drops every line; were the event left set, waits would return at once without a
    // line.
    ResetWhenEmpty(channel);
  }
  return S_OK;
}

HRESULT CCoMCapturedData::GetScanLineSerialized(VARIANT* stripe, LONG* index) {
  if (!stripe) return E_POINTER;
  CComPtr<IUnknown> line;
  HRESULT hr = GetScanLine(&line, index);
  // With nothing buffered this returns S_OK, an index of -1 and the stripe as the caller passed
  // it. A null index is refused by GetScanLine.
  if (FAILED(hr) || !line) return hr;
  CComPtr<DIScannerLineTransfer> transfer;
  hr = line->QueryInterface(IID_DIScannerLineTransfer, reinterpret_cast<void**>(&transfer));
  if (FAILED(hr)) return hr;
  return transfer->_GetScanStripe(stripe);
}

HRESULT CCoMCapturedData::NumLinesAddedForChannel(LONG channel, LONG* count) {
  if (!IsChannel(channel)) return E_INVALIDARG;
  if (!count) return E_POINTER;
  ObjectLock lock(this);
  *count = m_channels[channel].added;
  return S_OK;
}

HRESULT CCoMCapturedData::GetScanLineFromChannel(LONG channel, IUnknown** line, LONG* index) {
  if (!line || !index) return E_POINTER;
  if (!IsChannel(channel)) return E_INVALIDARG;
  ObjectLock lock(this);
  Channel& c = m_channels[channel];
  if (c.lines.IsEmpty()) {
    *line = nullptr;
    *index = -1;
  } else {
    Take(c, line, index);
  }
  return S_OK;
}

HRESULT CCoMCapturedData::SetFixedSizeChannel(LONG channel, LONG size) {
  if (!IsChannel(channel)) return E_INVALIDARG;
  ObjectLock lock(this);
  Channel& c = m_channels[channel];
  if (size == c.fixedSize) return S_OK;
  ApplyFixedSize(c, size);
  ResetWhenEmpty(c);
  return S_OK;
}

HRESULT CCoMCapturedData::SetFixedSizeAllChannels(LONG size) { return SetFixedSize(size); }

HRESULT CCoMCapturedData::WaitForScanLine(ULONG timeout, IUnknown** line, LONG* index) {
  if (!line || !index) return E_POINTER;
  HANDLE events[kChannels];
  for (int i = 0; i < kChannels; ++i) events[i] = m_channels[i].available;
  // The wait's result is not needed: after a timeout the read below finds no line and gives null
  // and -1 with S_OK. The same can happen before the timeout when another reader takes the line
  // first.
  WaitForMultipleObjects(kChannels, events, FALSE, timeout);
  return GetScanLine(line, index);
}

HRESULT CCoMCapturedData::WaitForScanLineFromChannel(ULONG timeout, LONG channel, IUnknown** line,
                                                     LONG* index) {
  if (!IsChannel(channel)) return E_INVALIDARG;
  if (!line || !index) return E_POINTER;
  // The object lock must not be held here, since AddScanLine needs it to store the line that ends
  // the wait.
  WaitForSingleObject(m_channels[channel].available, timeout);
  return GetScanLineFromChannel(channel, line, index);
}

HRESULT CCoMCapturedData::WaitForScanLineSerialized(ULONG timeout, VARIANT* stripe, LONG* index) {
  if (!stripe || !index) return E_POINTER;
  HANDLE events[kChannels];
  for (int i = 0; i < kChannels; ++i) events[i] = m_channels[i].available;
  WaitForMultipleObjects(kChannels, events, FALSE, timeout);
  return GetScanLineSerialized(stripe, index);
}

LONG CCoMCapturedData::GetNumBuffered(LONG channel) {
  if (!IsChannel(channel)) return 0;
  ObjectLock lock(this);
  return static_cast<LONG>(m_channels[channel].lines.GetCount());
}

LONG CCoMCapturedData::GetNumDropped(LONG channel) {
  if (!IsChannel(channel)) return 0;
  ObjectLock lock(this);
  return m_channels[channel].droppedByBound;
}

void CCoMCapturedData::Trim(Channel& channel, LONG keep) {
  if (keep < 0) keep = 0;
  while (static_cast<LONG>(channel.lines.GetCount()) > keep) channel.lines.Pop();
}

void CCoMCapturedData::ResetWhenEmpty(Channel& channel) {
  if (channel.lines.IsEmpty()) ResetEvent(channel.available);
}

// The channel must not be empty, which both callers check under the same lock. The reference
// popped from the queue passes to the caller, who has to release it.
void CCoMCapturedData::Take(Channel& channel, IUnknown** line, LONG* index) {
  CComPtr<DICoMScannerLine> taken = channel.lines.Pop();
  ResetWhenEmpty(channel);
  // Also the index given for an empty buffer, so a caller should tell the two cases apart by the
  // line pointer.
  LONG frame = -1;
  FrameOf(taken, frame);
  *index = frame;
  *line = taken.Detach();
}

void CCoMCapturedData::ApplyFixedSize(Channel& channel, LONG size) {
  if (size == channel.fixedSize) return;
  // Below -1 counts as no limit, as -1 does.
  if (size >= 0) Trim(channel, size);
  channel.fixedSize = size;
  // Lets the next drop by the bound be logged again. droppedByBound is kept, as it counts over the
  // object's whole life.
  channel.dropped = false;
}

void CCoMCapturedData::OnNotification(DWORD index) {
  if (index == 0) {
    LONG frame = 0;
    if (!m_frames.Pop(frame)) return;
    // Keeps the sinks' answer for later AddScanLine calls to return, as the call that queued this
    // frame does not wait for it.
    m_hrLastDelivery =
        FireEvent(ConnectionPointInterface(), DISPID_OnNewScanLine, {variantarg::Long(frame)});
  } else {
    // Carries no channel number, and signals raised before the thread wakes merge into one event
    // because the handle is auto reset.
    FireEvent(ConnectionPointInterface(), DISPID_OnBufferFull, {});
  }
}
