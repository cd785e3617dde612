/*
 * Builds COM enumerators over a fixed list of connections or connection points. Both factory
 * functions move their vector into a shared, immutable list and let Make create the object,
 * positioned at the start. Clones share that list, so cloning copies no elements, while each
 * enumerator keeps its own position under its object lock. Connections made or removed later don't
 * show up in an existing enumerator.
 */
#include "platform/com/enumerators.h"

#include <memory>

#include "platform/com/comobject.h"

namespace platform::com_detail {

namespace {

// Next/Skip/Reset/Clone over a shared list; Item copies one element out with a reference.
template <class Interface, class Element, class Out>
class Enumerator : public CComObjectRootEx<CComMultiThreadModel>, public Interface {
 public:
  BEGIN_COM_MAP(Enumerator)
    COM_INTERFACE_ENTRY(Interface)
  END_COM_MAP()

  std::shared_ptr<const std::vector<Element>> items;
  size_t position = 0;

  HRESULT Next(ULONG count, Out* out, ULONG* fetched) override {
    // fetched may be null only when one element is asked for, as the return code then tells
    // whether it was delivered.
    if (!out || (!fetched && count != 1)) return E_POINTER;
    ULONG n = 0;
    {
      ObjectLock lock(this);
      while (n < count && position < items->size()) Item((*items)[position++], out[n++]);
    }
    if (fetched) *fetched = n;
    // With three elements left, Next(5) fills three slots, sets *fetched to 3 and returns S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    ObjectLock lock(this);
    size_t left = items->size() - position;
    // Clamping keeps position at or below items->size(), so the subtraction above can't wrap. With
    // 2 left, Skip(5) moves to the end and returns S_FALSE.
    position += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    ObjectLock lock(this);
    position = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    ObjectLock lock(this);
    return Make(items, position, ppEnum);
  }

  static HRESULT Make(std::shared_ptr<const std::vector<Element>> items, size_t position,
                      Interface** ppEnum) {
    *ppEnum = nullptr;
    CComObjectNoLock<Enumerator>* object = nullptr;
    HRESULT hr = CComObjectNoLock<Enumerator>::CreateInstance(&object);
    if (FAILED(hr)) return hr;
    object->items = std::move(items);
    object->position = position;
    // This reference is the one the caller receives and must release.
    object->AddRef();
    *ppEnum = object;
    return S_OK;
  }

 private:
  // Each pointer copied out gets its own reference, so it stays valid after the enumerator and its
  // list are gone.
  static void Item(const Connection& from, CONNECTDATA& to) {
    to.pUnk = from.sink;
    to.pUnk->AddRef();
    to.dwCookie = from.cookie;
  }
  static void Item(const CComPtr<IConnectionPoint>& from, IConnectionPoint*& to) {
    to = from;
    to->AddRef();
  }
};

using ConnectionsEnumerator = Enumerator<IEnumConnections, Connection, CONNECTDATA>;
using PointsEnumerator =
    Enumerator<IEnumConnectionPoints, CComPtr<IConnectionPoint>, IConnectionPoint*>;

}  // namespace

HRESULT MakeConnectionsEnumerator(std::vector<Connection> items, IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  return ConnectionsEnumerator::Make(
      std::make_shared<const std::vector<Connection>>(std::move(items)), 0, ppEnum);
}

HRESULT MakeConnectionPointsEnumerator(std::vector<CComPtr<IConnectionPoint>> items,
                                       IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  return PointsEnumerator::Make(
      std::make_shared<const std::vector<CComPtr<IConnectionPoint>>>(std::move(items)), 0, ppEnum);
}

}  // namespace platform::com_detail
