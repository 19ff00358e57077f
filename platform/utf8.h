#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qc::platform {

// The code points of well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF); none for any other bytes.
std::optional<std::u32string> decodeUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// Text another program gave, made valid UTF-8: bytes that form no character
// become U+FFFD, and a character cut off at the end (as by a length limit) is
// dropped.
std::string repairedUtf8(std::string_view bytes);

// ISO 8859-1 text as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace qc::platform
