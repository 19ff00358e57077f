// The ScreenCast portal session the Wayland capture starts from, on a private
// headless sway: what the first start asks, what a stored grant restores, and
// what a PipeWire consumer is handed.
#include "platform/linux/wayland/portal_screen_cast.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pipewire_first_frame.h"
#include "support/wayland_desktop.h"

namespace qc::linux_desktop {
namespace {

// From here on this process is the session's user, for good: the portal
// knows its callers by /proc/<pid>/root, which only a process of the very same
// user (real, effective and saved) may open. The desktop's processes are that
// user's too, so the desktop still stops them.
void becomeSessionUser(const test::WaylandDesktop& desktop) {
  ASSERT_EQ(setresgid(desktop.gid(), desktop.gid(), desktop.gid()), 0);
  ASSERT_EQ(setresuid(desktop.uid(), desktop.uid(), desktop.uid()), 0);
  // A changed uid leaves /proc/<pid> to root unless the process is dumpable.
  prctl(PR_SET_DUMPABLE, 1);
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(PortalScreenCast, TheStoredGrantRestoresTheScreenWithoutAskingAndIsRenewed) {
  test::WaylandDesktop desktop({.width = 800, .height = 600});
  // This process joins the session; the portal serves any caller.
  desktop.useInThisProcess();
  const RestoreTokenStore tokens(desktop.userFolder("state") + "/quillorycapture");
  becomeSessionUser(desktop);

  std::optional<std::string> firstToken;
  ino_t firstInode = 0;
  {
    auto first = PortalScreenCast::start(tokens);
    ASSERT_TRUE(first.ok()) << first.error().description << "\n" << desktop.logs();
    EXPECT_EQ(desktop.chooserRuns(), 1);
    ASSERT_EQ((*first)->streams().size(), 1u);
    const ScreenCastStream& stream = (*first)->streams().front();
    EXPECT_NE(stream.nodeId, 0u);
    EXPECT_EQ(stream.width, 800);
    EXPECT_EQ(stream.height, 600);
    EXPECT_EQ(stream.x, 0);
    EXPECT_EQ(stream.y, 0);
    firstToken = tokens.load();
    ASSERT_TRUE(firstToken);
    firstInode = inodeOf(tokens.file());
  }

  auto second = PortalScreenCast::start(tokens);
  ASSERT_TRUE(second.ok()) << second.error().description << "\n" << desktop.logs();
  EXPECT_EQ(desktop.chooserRuns(), 1);
  ASSERT_EQ((*second)->streams().size(), 1u);
  // The token each start returns is stored afresh (portal 1.16 hands back the
  // same one on a restore, so the file's identity tells).
  EXPECT_EQ(tokens.load(), firstToken);
  EXPECT_NE(inodeOf(tokens.file()), firstInode);

  auto remote = (*second)->openPipeWireRemote();
  ASSERT_TRUE(remote.ok()) << remote.error().description;
  struct stat status {};
  ASSERT_EQ(fstat(remote->get(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_FALSE((*second)->closedByDesktop());

  // What a capture is handed is enough to receive the screen.
  const ScreenCastStream& stream = (*second)->streams().front();
  const auto frame =
      test::waitForFirstFrame(remote->get(), stream.nodeId, std::chrono::seconds(30));
  ASSERT_TRUE(frame) << desktop.logs();
  EXPECT_EQ(frame->width, 800u);
  EXPECT_EQ(frame->height, 600u);
  EXPECT_GE(frame->bytes, 800u * 600u * 4u);
}

}  // namespace
}  // namespace qc::linux_desktop
