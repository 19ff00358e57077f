// A window with a chosen cursor, for cursor tests.
// Usage: cursor_window X Y WIDTH HEIGHT CURSOR
// CURSOR is a theme cursor name ("xterm"), "unnamed:NAME" for that theme
// image as an unnamed cursor, or "unnamed-9x18" for an image of its own with
// hot spot (4, 9). Prints "ready" once the window is shown.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Cursor makeCursor(Display* display, const std::string& request) {
  const std::string unnamedPrefix = "unnamed:";
  if (request == "unnamed-9x18") {
    XcursorImage* image = XcursorImageCreate(9, 18);
    image->xhot = 4;
    image->yhot = 9;
    for (int i = 0; i < 9 * 18; ++i) image->pixels[i] = (i % 3 == 0) ? 0xff000000 : 0xffffffff;
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    return cursor;
  }
  if (request.rfind(unnamedPrefix, 0) == 0) {
    XcursorImage* image =
        XcursorLibraryLoadImage(request.substr(unnamedPrefix.size()).c_str(), XcursorGetTheme(display),
                                XcursorGetDefaultSize(display));
    if (!image) return None;
    const Cursor cursor = XcursorImageLoadCursor(display, image);
    XcursorImageDestroy(image);
    return cursor;
  }
  return XcursorLibraryLoadCursor(display, request.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: cursor_window X Y WIDTH HEIGHT CURSOR\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window window = XCreateSimpleWindow(
      display, DefaultRootWindow(display), std::atoi(argv[1]), std::atoi(argv[2]),
      std::atoi(argv[3]), std::atoi(argv[4]), 0, 0, WhitePixel(display, DefaultScreen(display)));
  const Cursor cursor = makeCursor(display, argv[5]);
  if (cursor == None) {
    std::fprintf(stderr, "no cursor %s\n", argv[5]);
    return 1;
  }
  XDefineCursor(display, window, cursor);
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
}
