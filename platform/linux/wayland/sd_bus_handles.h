#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace qc::linux_desktop {

struct SdBusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SdBusMessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SdBusSlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

using SdBus = std::unique_ptr<sd_bus, SdBusClose>;
using SdBusMessage = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;
// Dropping a match slot removes the match.
using SdBusSlot = std::unique_ptr<sd_bus_slot, SdBusSlotUnref>;

// An error filled by a call, freed on every path.
struct SdBusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  SdBusError() = default;
  ~SdBusError() { sd_bus_error_free(&error); }
  SdBusError(const SdBusError&) = delete;
  SdBusError& operator=(const SdBusError&) = delete;
  sd_bus_error* get() { return &error; }
};

}  // namespace qc::linux_desktop
