#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qc::linux_desktop {

Atom atom(Display* display, const char* name);

// A 32-bit-format property (CARDINAL, WINDOW, ATOM...) as numbers; none when
// absent or of another type.
std::optional<std::vector<unsigned long>> readLongs(Display* display, Window window,
                                                    const char* property, Atom type);

// _NET_WM_NAME (UTF-8), else WM_NAME.
std::optional<std::string> readTitle(Display* display, Window window);

// The class part of WM_CLASS ("instance\0class\0").
std::optional<std::string> readClassName(Display* display, Window window);
// The instance part of WM_CLASS.
std::optional<std::string> readInstanceName(Display* display, Window window);

std::optional<int32_t> readPid(Display* display, Window window);

}  // namespace qc::linux_desktop
