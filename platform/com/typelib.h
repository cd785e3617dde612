// How a deliverable's type library is written: one header per deliverable (its "type library"),
// which clients include to call it through COM without linking it.
//
//   #include "platform/com/typelib.h"
//
//   // Enumerations: plain enums with fixed values (VT_I4 when passed through IDispatch).
//   enum ThingState : LONG { ThingState_Idle = 0, ThingState_Busy = 1 };
//
//   // Records: standard-layout structs with the Windows integer types, laid out as listed.
//   struct ThingInfo { LONG id; DOUBLE size; BSTR name; };
//
//   // Interfaces: abstract structs, methods in vtable order, each returning HRESULT, the
//   // destructor protected; the IID follows with QUORIN_DEFINE_IID (giving __uuidof(I) and
//   // IID_I). A dual interface derives from IDispatch; a dispatch event interface is
//   // declared as `struct _DThingEvents : IDispatch {};` with its DIID and a comment listing
//   // each DISPID with its parameters.
//   struct IThing : IDispatch {
//     virtual HRESULT Start(LONG mode) = 0;
//     virtual HRESULT get_State(ThingState* state) = 0;
//    protected:
//     ~IThing() = default;
//   };
//   QUORIN_DEFINE_IID(IThing, 0x12345678, 0x1234, 0x1234, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
//                     0xDE, 0xF0);
//
//   // Classes and the library itself: constexpr GUIDs.
//   inline constexpr CLSID CLSID_Thing = {0x..., 0x..., 0x..., {...}};
//   inline constexpr GUID LIBID_ThingLib = {...};
//
// The library identifier is written under the classes' TypeLib keys by their registration
// (registrar.h); there is no binary type library.
#pragma once

#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "platform/com/unknown.h"
#include "platform/oleaut/dispatch.h"
#include "platform/oleaut/variant.h"
