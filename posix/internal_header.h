// Opens every header of the platform's internals. The installer's own code sees this platform only
// through common/windows_api.h; the build defines TRAWLIX_PLATFORM_INTERNALS for the platform
// itself and its tests alone, so an include that reaches past the seam fails to compile.
#pragma once

#ifndef TRAWLIX_PLATFORM_INTERNALS
#error "a header of the POSIX platform's internals: include common/windows_api.h instead"
#endif
