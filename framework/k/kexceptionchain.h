// K error trees as framework exception chains: one MError per entry of a tree's text
// form, named "Z540ErrorCode.<code>" and carrying its text as the parameter "Z540ErrorCodeText".
#pragma once

#include <string>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"

// The chain of a text form (ErrorTreeText), root first; a text without separator gives an
// empty chain. In each text line feeds, tabs, '<' and '>' become '-'.
MException ExceptionFromErrorTreeText(const char* text);

// Adds to error one parameter per `$name="value"` of text; `${...}` and assignments without
// a quoted value add nothing.
void ParseTextParameters(const std::string& text, MError& error);
