// Who loaded the server: the host executable's lower-case file name and its file and product
// versions, and whether the host needs the compatibility behaviour of the output engine.
#pragma once

#include <windows.h>

#include <cstdint>

// Reads both versions of a module file (high and low words of the most significant double
// word, then of the least significant one). The product version comes from the fixed file
// information, or from the ProductVersion text of the first translation when the fixed one is
// all zero or the file is a private build; parts that the text lacks keep their old value.
// FALSE when the resource or a block of it cannot be read (the file version may be filled).
BOOL ReadModuleVersion(const wchar_t* path, uint16_t file_version[4], uint16_t product_version[4]);

// The first of the known host names that `host_name` contains decides, from the product
// version; a name with none of them needs nothing.
bool HostNeedsCompatibility(const wchar_t* host_name, const uint16_t product_version[4]);

// Fills g_szHostName, g_HostFileVersion and g_HostProductVersion from the running executable.
void ReadHostIdentity();
