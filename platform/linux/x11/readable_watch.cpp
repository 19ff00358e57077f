#include "platform/linux/x11/readable_watch.h"

namespace qc::linux_desktop {

ReadableWatch::ReadableWatch(asio::io_context& context, const X11Connection& connection,
                             std::function<void()> onReadable)
    // The first read at once matters here: Xlib may already hold data read
    // from the descriptor.
    : watch_(context, ConnectionNumber(connection.get()),
             [&connection, onReadable = std::move(onReadable)] {
               if (connection.lost()) return false;
               onReadable();
               return !connection.lost();
             }) {}

}  // namespace qc::linux_desktop
