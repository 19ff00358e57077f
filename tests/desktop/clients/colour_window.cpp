// A test window: colour_window TITLE RRGGBB WxH+X+Y [blink]
// Fills itself with the colour (alternating with its inverse every 50 ms when
// "blink" is given), sets WM_CLASS "colour_window"/"ColourWindow" and
// _NET_WM_PID, prints "shown" once mapped (and put in its frame when a window
// manager runs) and runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: colour_window TITLE RRGGBB WxH+X+Y [blink]\n");
    return 2;
  }
  const std::string title = argv[1];
  const unsigned long colour = std::strtoul(argv[2], nullptr, 16);
  unsigned width = 0, height = 0;
  int x = 0, y = 0;
  if (std::sscanf(argv[3], "%ux%u+%d+%d", &width, &height, &x, &y) != 4) return 2;
  const bool blink = argc > 4 && std::strcmp(argv[4], "blink") == 0;

  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width, height, 0, 0, colour);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PPosition | PSize;
  hints.x = x;
  hints.y = y;
  hints.width = static_cast<int>(width);
  hints.height = static_cast<int>(height);
  XSetWMNormalHints(display, window, &hints);
  XStoreName(display, window, title.c_str());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  char instance[] = "colour_window";
  char className[] = "ColourWindow";
  XClassHint classHint{instance, className};
  XSetClassHint(display, window, &classHint);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);

  // A window manager that runs puts the window in a frame before showing it;
  // until then the window may still move and vanish for a moment.
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* check = nullptr;
  XGetWindowProperty(display, RootWindow(display, screen),
                     XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     XA_WINDOW, &type, &format, &count, &remaining, &check);
  bool framed = count == 0;
  if (check) XFree(check);

  GC gc = XCreateGC(display, window, 0, nullptr);
  bool shown = false;
  bool inverted = false;
  auto paint = [&] {
    XSetForeground(display, gc, inverted ? (~colour & 0xffffff) : colour);
    XFillRectangle(display, window, gc, 0, 0, 10000, 10000);
    XFlush(display);
  };
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ReparentNotify) {
        framed = event.xreparent.parent != RootWindow(display, screen);
      } else if (event.type == Expose) {
        paint();
        if (!shown && framed) {
          shown = true;
          std::printf("shown\n");
          std::fflush(stdout);
        }
      }
    }
    const int timeout = blink ? 50 : shown ? -1 : 500;
    if (poll(&connection, 1, timeout) != 0) continue;
    if (!shown) {
      // A window manager that is still starting can lose the map request.
      XMapWindow(display, window);
      XFlush(display);
    } else if (blink) {
      inverted = !inverted;
      paint();
    }
  }
}
