// A compositor that takes the connection and never answers (hung) does not
// hold the recorder's start for good.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/linux/owned_fd.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "support/scratch_folder.h"

namespace qc::linux_desktop {
namespace {

TEST(SilentCompositor, ReadingItsOutputsGivesUp) {
  test::ScratchFolder runtime;
  // Listens and never accepts: connections succeed, requests go unanswered.
  const OwnedFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = runtime.file("wayland-hung");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening.get(), 4), 0);
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  ASSERT_EQ(::setenv("WAYLAND_DISPLAY", "wayland-hung", 1), 0);

  const auto outputs = readWaylandOutputs();
  ASSERT_FALSE(outputs);
  EXPECT_EQ(outputs.error().description, "The Wayland compositor went away or does not answer");
}

}  // namespace
}  // namespace qc::linux_desktop
