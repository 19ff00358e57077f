#include "platform/linux/wayland/bus_dictionary.h"

namespace qc::linux_desktop {
namespace {

template <typename Value>
int appendEntry(sd_bus_message* message, const char* key, const char* type, Value value) {
  int status = sd_bus_message_open_container(message, 'e', "sv");
  if (status >= 0) status = sd_bus_message_append(message, "s", key);
  if (status >= 0) status = sd_bus_message_open_container(message, 'v', type);
  if (status >= 0) status = sd_bus_message_append(message, type, value);
  if (status >= 0) status = sd_bus_message_close_container(message);
  if (status >= 0) status = sd_bus_message_close_container(message);
  return status;
}

}  // namespace

int appendOption(sd_bus_message* message, const char* key, const std::string& value) {
  return appendEntry(message, key, "s", value.c_str());
}

int appendOption(sd_bus_message* message, const char* key, uint32_t value) {
  return appendEntry(message, key, "u", value);
}

int appendOption(sd_bus_message* message, const char* key, bool value) {
  return appendEntry(message, key, "b", int(value));
}

int readDictionary(sd_bus_message* message,
                   const std::function<bool(const std::string& key)>& readValue) {
  int status = sd_bus_message_enter_container(message, 'a', "{sv}");
  if (status < 0) return status;
  while ((status = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
    const char* key = nullptr;
    status = sd_bus_message_read(message, "s", &key);
    if (status < 0) return status;
    if (!readValue(key)) status = sd_bus_message_skip(message, "v");
    if (status < 0) return status;
    status = sd_bus_message_exit_container(message);
    if (status < 0) return status;
  }
  if (status < 0) return status;
  return sd_bus_message_exit_container(message);
}

}  // namespace qc::linux_desktop
