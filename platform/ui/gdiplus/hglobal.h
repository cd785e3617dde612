// Global memory blocks and streams over them, as resource loaders hand picture bytes to GDI+.
#pragma once

#include "platform/com/objbase.h"

constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Blocks never move; a lock count is kept for GlobalUnlock's answer. Null for size 0 or when
// memory runs out (ERROR_NOT_ENOUGH_MEMORY).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
// TRUE while the block stays locked; FALSE with last error ERROR_SUCCESS when it is unlocked.
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the block itself when it is not a block.
HGLOBAL GlobalFree(HGLOBAL block);

// A stream reading and writing the block from its start, growing it when written past its end.
// With deleteOnRelease the stream frees the block when its last reference goes; with a null
// block it makes one of its own (always freed with it then).
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, LPSTREAM* stream);
