#pragma once

#include <string>

namespace qc::test {

// The text of a US keymap with the given XKB options (e.g. "ctrl:nocaps"), as
// a compositor hands it to its clients.
std::string usKeymap(const std::string& options);

}  // namespace qc::test
