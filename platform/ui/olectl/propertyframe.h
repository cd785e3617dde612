// The standard property frame: a modal dialog over property pages for one or more objects.
//
// The frame creates each page by its CLSID, hands it the objects, and lays the pages out one
// below the other (each at the size its GetPageInfo gives) above an OK and a Cancel button.
// OK applies every page that is dirty and closes; Cancel (or closing the frame) closes
// without applying. The frame runs its own modal loop on the calling thread, owned by `owner`.
#pragma once

#include "platform/ui/olectl/olectl.h"

// The caption is the title of the frame, followed by " Properties". E_INVALIDARG without
// pages or objects; a page that cannot be made or refuses the objects ends it with that
// failure before the frame shows.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID locale,
                               DWORD reserved, void* reservedPointer);

namespace platform::olectl {

// The frame over the pages that `object` names through ISpecifyPropertyPages; S_FALSE when it
// names none (or has no such interface), nothing shown.
HRESULT ShowPropertyPagesOf(IUnknown* object, HWND owner, const char16_t* caption);

}  // namespace platform::olectl
