// The portal grant's file: where it lives, its mode, atomic replacement,
// planted symlinks and other files that are not a token.
#include "platform/linux/wayland/restore_token_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "support/scratch_folder.h"

namespace qc::linux_desktop {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RestoreTokenStore, FolderFollowsXdgStateHomeElseHome) {
  struct Case {
    const char* stateHome;  // null: unset
    const char* expected;
  };
  const Case cases[] = {{"/s/state", "/s/state/quillorycapture"},
                        {nullptr, "/h/.local/state/quillorycapture"},
                        {"relative/state", "/h/.local/state/quillorycapture"}};
  const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stateHome ? c.stateHome : "unset");
    setenv("HOME", "/h", 1);
    if (c.stateHome) {
      setenv("XDG_STATE_HOME", c.stateHome, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(RestoreTokenStore::defaultFolder(), fs::path(c.expected));
  }
  setenv("HOME", savedHome.c_str(), 1);
  unsetenv("XDG_STATE_HOME");
}

TEST(RestoreTokenStore, SavesAPrivateFileThatANewTokenReplacesWhole) {
  test::ScratchFolder scratch;
  const RestoreTokenStore store(scratch.file("state/quillorycapture"));
  EXPECT_EQ(store.load(), std::nullopt);

  ::umask(022);
  ASSERT_TRUE(store.save("first-token").ok());
  EXPECT_EQ(store.load(), "first-token");
  struct stat status {};
  ASSERT_EQ(::lstat(store.file().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(store.file().parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);

  // A reader holding the old file (here: a second link to it) must see the
  // old token whole: the new one arrives by rename, never by rewriting.
  const fs::path reader = scratch.file("reader");
  fs::create_hard_link(store.file(), reader);
  ASSERT_TRUE(store.save("second").ok());
  EXPECT_EQ(store.load(), "second");
  EXPECT_EQ(contents(reader), "first-token");
  // Nothing but the token file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(store.file().parent_path()), {}), 1);
}

// A window's grant lives beside the screen's: keeping one never touches the
// other, whichever comes first.
TEST(RestoreTokenStore, AWindowGrantIsKeptBesideTheScreenGrant) {
  test::ScratchFolder scratch;
  const fs::path folder = scratch.file("state/quillorycapture");
  const RestoreTokenStore screen(folder, RestoreTokenStore::Grant::screen);
  const RestoreTokenStore window(folder, RestoreTokenStore::Grant::window);
  EXPECT_NE(screen.file(), window.file());
  EXPECT_EQ(screen.file(), RestoreTokenStore(folder).file());

  ASSERT_TRUE(window.save("window-token").ok());
  EXPECT_EQ(screen.load(), std::nullopt);
  ASSERT_TRUE(screen.save("screen-token").ok());
  ASSERT_TRUE(window.save("window-token-2").ok());
  EXPECT_EQ(screen.load(), "screen-token");
  EXPECT_EQ(window.load(), "window-token-2");
}

TEST(RestoreTokenStore, NeverFollowsAPlantedSymlink) {
  test::ScratchFolder scratch;
  const fs::path elsewhere = scratch.file("elsewhere");
  std::ofstream(elsewhere) << "secret of another program";

  // A link in place of the token file: not read, and replaced rather than
  // written through.
  const RestoreTokenStore store(scratch.file("state"));
  fs::create_directories(scratch.file("state"));
  fs::create_symlink(elsewhere, store.file());
  EXPECT_EQ(store.load(), std::nullopt);
  ASSERT_TRUE(store.save("token").ok());
  EXPECT_EQ(contents(elsewhere), "secret of another program");
  EXPECT_FALSE(fs::is_symlink(store.file()));
  EXPECT_EQ(store.load(), "token");

  // A link in place of the folder: refused both ways.
  fs::create_directories(scratch.file("real"));
  fs::create_symlink(scratch.file("real"), scratch.file("linked"));
  const RestoreTokenStore linked(scratch.file("linked"));
  std::ofstream(scratch.file("real") + "/" + store.file().filename().string()) << "planted";
  EXPECT_EQ(linked.load(), std::nullopt);
  EXPECT_FALSE(linked.save("token").ok());
}

// A FIFO in the token's place, with nobody writing, would hold a reading open
// for good, where no stop signal is watched yet.
TEST(RestoreTokenStore, ANamedPipeInTheTokensPlaceIsPassedOverAtOnce) {
  test::ScratchFolder scratch;
  const RestoreTokenStore store(scratch.file("state"));
  fs::create_directories(scratch.file("state"));
  ASSERT_EQ(::mkfifo(store.file().c_str(), 0600), 0);

  auto loaded = std::async(std::launch::async, [&store] { return store.load(); });
  // Only a guard against a hang, long enough for any load.
  if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // A writer lets the stuck open return, so the test ends.
    const int writer = ::open(store.file().c_str(), O_WRONLY | O_NONBLOCK);
    loaded.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "loading waited on the FIFO";
  }
  EXPECT_EQ(loaded.get(), std::nullopt);
  // The next grant takes its place.
  ASSERT_TRUE(store.save("token").ok());
  EXPECT_EQ(store.load(), "token");
}

}  // namespace
}  // namespace qc::linux_desktop
