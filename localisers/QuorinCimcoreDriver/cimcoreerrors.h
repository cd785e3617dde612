// The message vocabulary of the Romer-Cimcore driver module: the registered errors' string
// numbers (the module's string table gives their texts) and the default message.
#pragma once

inline constexpr int kCimcoreDefaultErrorId = 10000;

// Registers the module's errors with the process's resource error formatter, once.
void RegisterCimcoreErrors();
