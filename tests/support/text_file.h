// Whole files as text for the tests: descriptions written for the simulated cards and the
// service, logs and send records read back while their writer may still hold them open.
#pragma once

#include <string>

namespace qctest {

// The whole text of a file; empty when it cannot be read.
std::string ReadTextFile(const std::wstring& path);
// Replaces the file with text, byte for byte; false when it was not written whole.
bool WriteTextFile(const std::wstring& path, const std::string& text);

}  // namespace qctest
