#pragma once

#include <cstdint>
#include <initializer_list>

namespace qc::platform {

// A set of the members of a small enumeration (at most 32 members), by value.
template <typename Enum>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<Enum> members) {
    for (Enum member : members) insert(member);
  }

  constexpr bool contains(Enum member) const { return (bits_ & bitOf(member)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr void insert(Enum member) { bits_ |= bitOf(member); }
  constexpr EnumSet& operator|=(EnumSet other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr bool operator==(const EnumSet&) const = default;

 private:
  static constexpr uint32_t bitOf(Enum member) {
    return uint32_t{1} << static_cast<unsigned>(member);
  }

  uint32_t bits_ = 0;
};

}  // namespace qc::platform
