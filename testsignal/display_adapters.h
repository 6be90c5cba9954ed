// The descriptions of the machine's display adapters, as DXGI lists them.
#pragma once

#include <string>
#include <vector>

// Empty when no DXGI factory can be made.
std::vector<std::wstring> DisplayAdapterDescriptions();
