// The facets the root object hands out, by the identifier of each facet's main interface.
#pragma once

#include "platform/com/typelib.h"

// A new facet whose main interface is facetId, bound to the root object entered under
// contextId, as IUnknown with one reference in *facet. E_INVALIDARG (and null) when facetId
// names no facet; the creation's HRESULT when it fails.
HRESULT CreateMeasurementFacetObject(const GUID& facetId, DWORD contextId, IUnknown** facet);
