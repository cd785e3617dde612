// MCaptureStoreCore: what the capture store and the capture image store share: the
// registrations of their runs, the delivery thread that takes the queued items in order, the
// offer of one item to the registered runs newest first, the drop of a run whose client has
// gone (its call failed as a gone peer's does, or the watchdog found its client's lifetick
// gone), the forced stop of every run, and the critical-run and count questions. The store
// class keeps its cookies, its events and its errors.
//
// Lock rule: the owner's object lock guards the registrations; a run is never called while
// it is held (its lock comes after the store's, and it calls back into the store).
//
// Traits: Item (the queued item's interface), Element (the run's offer interface), Settings
// (the run's settings interface, with IsCriticalScan and ForceStop), Cookie (the store's
// cookie class), kUnit and kDropLocation (where the log names a dropped run), static HRESULT
// Offer(Element*, Item*) and static LONG PointTypeOf(Settings*) (the point type a run reports
// at registration).
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mthreadsafefifo.h"
#include "platform/com/comptr.h"
#include "platform/com/objectroot.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/clientgone.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/postthread.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/registrations.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/runclient.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

template <class Traits>
class MCaptureStoreCore {
 public:
  using Root = CComObjectRootEx<CComMultiThreadModel>;
  using Item = typename Traits::Item;
  using Element = typename Traits::Element;
  using Settings = typename Traits::Settings;

  struct Registration {
    LONG pos = 0;
    LONG pointType = 0;  // read at registration
    CComPtr<IUnknown> identity;
    CComPtr<Element> element;
    CComPtr<Settings> settings;
    CComPtr<ILifetick> client;  // the lifetick of the run's client, when the run names one
  };
  using Registrations = MRegistrations<Registration, typename Traits::Cookie>;

  // owner is the store, whose lock guards the core; deliver is called on the delivery thread
  // with each queued item, in queued order. unit and location name the thread in the log.
  template <class Deliver>
  MCaptureStoreCore(Root& owner, const TCHAR* unit, const TCHAR* location, Deliver deliver)
      : m_owner(owner), m_thread(unit, location, [this, deliver](DWORD) {
          CComPtr<Item> item;
          if (m_items.Pop(item) && item) deliver(item.p);
        }) {
    m_thread.Start({m_items.GetEvent()});
  }
  MCaptureStoreCore(const MCaptureStoreCore&) = delete;
  MCaptureStoreCore& operator=(const MCaptureStoreCore&) = delete;
  // Queued items are released undelivered.
  ~MCaptureStoreCore() {
    m_thread.Stop();
    m_items.Clear();
  }

  // Ends the delivery thread, which calls the owner, before the owner's destruction begins.
  void StopDelivery() { m_thread.Stop(); }

  // Queues element as an item; the interface query's failure, E_OUTOFMEMORY, or S_OK.
  HRESULT Queue(IUnknown* element) {
    if (!element) return E_POINTER;
    CComPtr<Item> item;
    HRESULT hr = element->QueryInterface(__uuidof(Item), reinterpret_cast<void**>(&item));
    if (FAILED(hr)) return hr;
    try {
      m_items.Push(item);
    } catch (const MException&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // A registration of run with the point type and the client it reports (asked before the
  // lock is taken); false when run lacks the offer or the settings interface.
  static bool Describe(IUnknown* run, Registration& entry) {
    run->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&entry.identity));
    if (FAILED(run->QueryInterface(__uuidof(Element), reinterpret_cast<void**>(&entry.element))) ||
        FAILED(run->QueryInterface(__uuidof(Settings), reinterpret_cast<void**>(&entry.settings)))) {
      return false;
    }
    entry.pointType = Traits::PointTypeOf(entry.settings);
    CComPtr<IRunClient> client;
    if (SUCCEEDED(run->QueryInterface(IID_IRunClient, reinterpret_cast<void**>(&client)))) {
      client->GetClientLifetick(&entry.client);
    }
    return true;
  }

  // Under the owner's lock.
  Registrations& List() { return m_registrations; }

  // Removes the registration of run, if any; whether one went.
  bool RemoveRegistrationOf(IUnknown* run) {
    CComPtr<IUnknown> identity;
    if (run) run->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    Root::ObjectLock lock(&m_owner);
    auto entry = m_registrations.Find(
        [&](const Registration& r) { return identity && r.identity == identity; });
    if (entry == m_registrations.End()) return false;
    m_registrations.Erase(entry);
    return true;
  }

  LONG Count() {
    Root::ObjectLock lock(&m_owner);
    return m_registrations.Count();
  }
  LONG CountOfType(LONG pointType) {
    Root::ObjectLock lock(&m_owner);
    LONG n = 0;
    for (const Registration& entry : m_registrations.Entries()) n += entry.pointType == pointType;
    return n;
  }

  // Offers item to every registered run that wants it (wants(registration)), newest
  // registration first; a run whose client has gone is dropped.
  // The list of offers is taken from a spare one and given back emptied, so that steady
  // delivery does not allocate; an offer made while another runs gets a list of its own.
  template <class Wants>
  void Offer(Item* item, Wants wants) {
    std::vector<Registration> offers;
    {
      Root::ObjectLock lock(&m_owner);
      offers.swap(m_spareOffers);
      offers.assign(m_registrations.Entries().rbegin(), m_registrations.Entries().rend());
    }
    for (Registration& offer : offers) {
      if (wants(offer) && IsClientGone(Traits::Offer(offer.element, item))) Drop(offer);
    }
    offers.clear();
    Root::ObjectLock lock(&m_owner);
    if (offers.capacity() > m_spareOffers.capacity()) offers.swap(m_spareOffers);
  }

  // Drops every run registered for the client of lifetick (none: nothing).
  void DropRunsOf(ILifetick* lifetick) {
    if (!lifetick) return;
    std::vector<Registration> runs;
    {
      Root::ObjectLock lock(&m_owner);
      for (const Registration& entry : m_registrations.Entries()) {
        if (entry.client == lifetick) runs.push_back(entry);
      }
    }
    for (Registration& run : runs) Drop(run);
  }

  // The runs dropped so far because their client had gone.
  LONG DroppedRuns() const { return m_dropped.load(); }

  // Removes each registration and then stops its run by force, oldest first, so that the list
  // empties even when a run cannot be reached; each forced stop's result goes to done.
  template <class Done>
  void StopAll(Done done) {
    for (;;) {
      Registration entry;
      {
        Root::ObjectLock lock(&m_owner);
        if (m_registrations.Empty()) return;
        entry = *m_registrations.Begin();
        m_registrations.Erase(m_registrations.Begin());
      }
      done(entry.settings->ForceStop(entry.pos));
    }
  }

  // Whether a registered run reports a critical scan, asked oldest first without the lock.
  bool HasCritical() {
    std::vector<Registration> runs;
    {
      Root::ObjectLock lock(&m_owner);
      runs.assign(m_registrations.Entries().begin(), m_registrations.Entries().end());
    }
    for (Registration& entry : runs) {
      VARIANT_BOOL answer = VARIANT_FALSE;
      if (SUCCEEDED(entry.settings->IsCriticalScan(&answer)) && answer != VARIANT_FALSE) return true;
    }
    return false;
  }

 private:
  // A run whose client has gone: its registration is removed, then the run is stopped by force
  // (which gives its acquisition hold back), counted and logged; nothing when the registration
  // went already.
  void Drop(Registration& run) {
    if (!RemoveRegistrationOf(run.identity)) return;
    run.settings->ForceStop(run.pos);
    const LONG dropped = ++m_dropped;
    MString message;
    message.Format(_T("The client of the run at position %ld has gone: the run is stopped and ")
                   _T("dropped (%ld dropped so far)"),
                   static_cast<long>(run.pos), static_cast<long>(dropped));
    LogServiceError(Traits::kUnit, __LINE__, Traits::kDropLocation, message);
  }

  Root& m_owner;
  Registrations m_registrations;
  std::vector<Registration> m_spareOffers;  // under the owner's lock
  std::atomic<LONG> m_dropped{0};
  MThreadSafeFifo<CComPtr<Item>> m_items;
  PostThread m_thread;
};
