// The shell link object: a reference-counted COM object with IShellLinkA and IPersistFile that
// saves itself as a Windows shortcut file.
#pragma once

#include "posix/internal_header.h"

#include "posix/api/com.h"

// A new link object, asked for iid: S_OK with one reference, or E_NOINTERFACE and null.
HRESULT CreateShellLink(REFIID iid, LPVOID* object);
