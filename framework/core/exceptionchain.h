// Exception chain documents: the text in which an exception chain crosses module and process
// boundaries, a tagged XML document with the root "ExceptionChain" holding the chain under
// "Exception" (one "Error" group per error, root cause first).
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

// The chain document of chain in document; false (document empty) when it cannot be written.
bool WriteExceptionChain(const MException& chain, MString& document);
// Replaces chain with the chain of document (plain MErrors); false, chain emptied, when the
// text is not a chain document or no chain can be read from it.
bool ReadExceptionChain(const MString& document, MException& chain);
// Makes ReadExceptionChain the decoder of carried chains (MException::Add).
void InstallExceptionChainDecoder();
