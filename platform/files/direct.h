// The C run-time's folder creation: 0 on success, -1 with errno (EEXIST, ENOENT) on failure.
// Folders are created 0700: what the system creates holds logs and dumps.
#pragma once

int _mkdir(const char* path);
int _wmkdir(const char16_t* path);
inline int _mkdir(const char16_t* path) { return _wmkdir(path); }
