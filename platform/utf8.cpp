#include "platform/utf8.h"

namespace qc::platform {
namespace {

// The well-formed character starting at bytes[i]: its code point and length;
// length 0 when the bytes there form none.
struct Sequence {
  char32_t codePoint = 0;
  size_t length = 0;
};

Sequence sequenceAt(std::string_view bytes, size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    return {lead, 1};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (i + length > bytes.size()) return {};
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return {};
    c = (c << 6) | (next & 0x3F);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

// Whether bytes[i..] could be the start of a character cut off by the end.
bool isCutOffCharacter(std::string_view bytes, size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  const size_t length = (lead & 0xE0) == 0xC0   ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (length == 0 || i + length <= bytes.size()) return false;
  for (size_t k = i + 1; k < bytes.size(); ++k) {
    if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xE0 | (c >> 12)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
  std::u32string text;
  for (size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequenceAt(bytes, i);
    if (sequence.length == 0) return std::nullopt;
    text.push_back(sequence.codePoint);
    i += sequence.length;
  }
  return text;
}

bool isValidUtf8(std::string_view bytes) {
  return decodeUtf8(bytes).has_value();
}

std::string repairedUtf8(std::string_view bytes) {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Sequence sequence = sequenceAt(bytes, i);
    if (sequence.length > 0) {
      text.append(bytes.substr(i, sequence.length));
      i += sequence.length;
    } else if (isCutOffCharacter(bytes, i)) {
      break;
    } else {
      appendUtf8(text, kReplacementCharacter);
      ++i;
    }
  }
  return text;
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) appendUtf8(text, static_cast<unsigned char>(byte));
  return text;
}

}  // namespace qc::platform
