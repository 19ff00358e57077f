#include "platform/linux/x11/x11_properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <memory>

#include "platform/utf8.h"

namespace qc::linux_desktop {
namespace {

struct XFreeDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  std::unique_ptr<unsigned char, XFreeDeleter> data;
};

std::optional<Property> readProperty(Display* display, Window window, Atom property,
                                     Atom requested) {
  Property result;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, requested, &result.type,
                         &result.format, &result.count, &remaining, &data) != Success) {
    return std::nullopt;
  }
  result.data.reset(data);
  if (result.type == None || !data) return std::nullopt;
  return result;
}

std::optional<std::string> readText(Display* display, Window window, Atom property, Atom type) {
  auto value = readProperty(display, window, property, type);
  if (!value || value->type != type || value->format != 8) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(value->data.get()), value->count);
}

// ICCCM's STRING is Latin-1, but many programs store UTF-8 there: bytes that
// are valid UTF-8 are taken as such, the others as Latin-1.
std::string fromStringType(std::string_view bytes) {
  return platform::isValidUtf8(bytes) ? std::string(bytes) : platform::latin1ToUtf8(bytes);
}

// WM_CLASS holds two NUL-terminated strings.
std::optional<std::string> classPart(Display* display, Window window, bool wantClass) {
  auto text = readText(display, window, XA_WM_CLASS, XA_STRING);
  if (!text) return std::nullopt;
  const size_t end = text->find('\0');
  std::string part =
      wantClass ? (end == std::string::npos ? "" : text->substr(end + 1)) : text->substr(0, end);
  if (const size_t nul = part.find('\0'); nul != std::string::npos) part.resize(nul);
  if (part.empty()) return std::nullopt;
  return fromStringType(part);
}

// WM_NAME through Xlib's conversion of its encoding (STRING, COMPOUND_TEXT...).
std::optional<std::string> readLegacyName(Display* display, Window window) {
  XTextProperty property{};
  if (!XGetWMName(display, window, &property) || !property.value) return std::nullopt;
  std::optional<std::string> name;
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && count > 0 &&
      list) {
    name = platform::repairedUtf8(list[0]);
  } else if (property.format == 8) {
    name = fromStringType(
        std::string_view(reinterpret_cast<const char*>(property.value), property.nitems));
  }
  if (list) XFreeStringList(list);
  XFree(property.value);
  return name;
}

}  // namespace

Atom atom(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

std::optional<std::vector<unsigned long>> readLongs(Display* display, Window window,
                                                    const char* property, Atom type) {
  auto value = readProperty(display, window, atom(display, property), type);
  if (!value || value->type != type || value->format != 32) return std::nullopt;
  // Xlib hands 32-bit items back as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(value->data.get());
  return std::vector<unsigned long>(items, items + value->count);
}

std::optional<std::string> readTitle(Display* display, Window window) {
  // Clients may set any bytes. A UTF-8 title that is not UTF-8 gives way to
  // the legacy name, else is repaired, so that no window makes a whole
  // document unwritable.
  auto utf8 =
      readText(display, window, atom(display, "_NET_WM_NAME"), atom(display, "UTF8_STRING"));
  if (utf8 && platform::isValidUtf8(*utf8)) return utf8;
  if (auto legacy = readLegacyName(display, window)) return legacy;
  if (utf8) return platform::repairedUtf8(*utf8);
  return std::nullopt;
}

std::optional<std::string> readClassName(Display* display, Window window) {
  return classPart(display, window, true);
}

std::optional<std::string> readInstanceName(Display* display, Window window) {
  return classPart(display, window, false);
}

std::optional<int32_t> readPid(Display* display, Window window) {
  auto pid = readLongs(display, window, "_NET_WM_PID", XA_CARDINAL);
  if (!pid || pid->empty()) return std::nullopt;
  return static_cast<int32_t>(pid->front());
}

}  // namespace qc::linux_desktop
