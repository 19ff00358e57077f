#pragma once

#include <string>
#include <string_view>

namespace qc {

// Drops Unicode white space and line breaks from both ends.
std::u32string trimWhitespaceAndNewlines(std::u32string_view text);

}  // namespace qc
