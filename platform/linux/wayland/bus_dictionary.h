#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qc::linux_desktop {

// Entries of a D-Bus a{sv} option dictionary being appended; the container
// must be open. Each returns sd-bus's status (negative errno on failure).
int appendOption(sd_bus_message* message, const char* key, const std::string& value);
int appendOption(sd_bus_message* message, const char* key, uint32_t value);
int appendOption(sd_bus_message* message, const char* key, bool value);

// Walks an a{sv} dictionary at the message's read position. readValue is
// called with each key while the position is at the entry's variant; it
// reads the variant and returns true, or returns false to have it skipped.
// sd-bus's status: negative on a malformed message.
int readDictionary(sd_bus_message* message,
                   const std::function<bool(const std::string& key)>& readValue);

}  // namespace qc::linux_desktop
