/*
 * Keeps the throw out of line, outside the header's array templates.
 */
#include "framework/math/marray.h"

#include "framework/core/merror.h"
#include "framework/core/mexception.h"

void MArrayOutOfMemory() { throw MException(MErrorOutOfMemory()); }
