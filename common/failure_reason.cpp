#include "common/failure_reason.h"

#include <stdint.h>
#include <stdio.h>

std::string ReasonOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "access is denied (it may be read-only or in use)";
    case ERROR_SHARING_VIOLATION:
        return "another program is using it";
    case ERROR_FILE_NOT_FOUND:
        return "it is not there";
    case ERROR_PATH_NOT_FOUND:
        return "its folder is gone";
    case ERROR_DISK_FULL:
        return "the disk is full";
    case ERROR_WRITE_FAULT:
        return "the disk is full or can't be written";
    case ERROR_FILENAME_EXCED_RANGE:
        return "the path is too long";
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
        return "the name is not a valid Windows path";
    case ERROR_BADDB:
        return "the registry file is damaged";
    default:
        return "Windows error " + std::to_string(error);
    }
}

std::string ReasonOfResult(HRESULT result) {
    uint32_t code = uint32_t(result);
    if (code >> 16 == 0x8007)
        return ReasonOf(code & 0xFFFF);
    if (result == REGDB_E_CLASSNOTREG)
        return "the system has no shell link object";
    if (result == E_NOINTERFACE)
        return "the shell link object can't save itself";
    char text[64];
    snprintf(text, sizeof text, "error 0x%08X", unsigned(code));
    return text;
}
