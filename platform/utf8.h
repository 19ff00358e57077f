#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qc::platform {

// The code points of well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF); none for any other bytes.
std::optional<std::u32string> decodeUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

}  // namespace qc::platform
