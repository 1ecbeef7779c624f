// The packer's input files. Only a plain file is read: a directory, a device or a FIFO is refused
// at once, before anything waits on it or reads without end.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// A descriptor for reading path, and its size; -1 with error set (naming path) when it can't be
// opened or is not a plain file.
int OpenPlainFile(const std::string& path, uint64_t* size, std::string* error);

// Reads exactly size bytes of the file open as descriptor, then closes it; false with error set
// when fewer arrive.
bool ReadAndClose(int descriptor, const std::string& path, unsigned char* bytes, size_t size,
                  std::string* error);

// The whole of path, which must be a plain file smaller than 2 GiB, as an installer is.
bool ReadPlainFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error);
