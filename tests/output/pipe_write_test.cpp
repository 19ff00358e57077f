#include "output/pipe_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace qc::output {
namespace {

// ends[1] is written, ends[0] read: a pipe, or a stream socket pair as a
// Node.js parent gives its child.
struct Pipe {
  enum class Kind { pipe, socketPair };
  explicit Pipe(Kind kind = Kind::pipe) {
    EXPECT_EQ(kind == Kind::pipe ? pipe(ends) : socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  }
  ~Pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  std::string readAvailable() const {
    const int flags = fcntl(ends[0], F_GETFL);
    fcntl(ends[0], F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = read(ends[0], chunk, sizeof(chunk))) > 0;) {
      text.append(chunk, static_cast<size_t>(count));
    }
    fcntl(ends[0], F_SETFL, flags);
    return text;
  }
  // A reader that stopped reading: fills the write end to the last byte.
  void fill() const {
    const int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    while (write(ends[1], "x", 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, flags);  // blocking again, as stdout is
  }
  int ends[2] = {-1, -1};
};

using Taken = std::optional<size_t>;

TEST(WriteWithoutWaiting, WritesIntoAPipeOnlyWhileTheReaderKeepsUp) {
  Pipe pipe;
  EXPECT_EQ(writeWithoutWaiting(pipe.ends[1], "first\n"), Taken(6));
  EXPECT_EQ(writeWithoutWaiting(pipe.ends[1], "second\n"), Taken(0));  // "first" unread
  EXPECT_EQ(pipe.readAvailable(), "first\n");

  pipe.fill();
  EXPECT_EQ(writeWithoutWaiting(pipe.ends[1], "waits\n"), Taken(0));
  pipe.readAvailable();
  EXPECT_EQ(writeWithoutWaiting(pipe.ends[1], "read again\n"), Taken(11));
  EXPECT_EQ(pipe.readAvailable(), "read again\n");

  EXPECT_EQ(writeWithoutWaiting(pipe.ends[1], std::string(PIPE_BUF + 1, 'x')), Taken(0));
  EXPECT_EQ(pipe.readAvailable(), "");
}

TEST(WriteWithoutWaiting, SendsIntoASocketWhatFitsAndNeverWaits) {
  Pipe socket(Pipe::Kind::socketPair);
  EXPECT_EQ(writeWithoutWaiting(socket.ends[1], "first\n"), Taken(6));
  EXPECT_EQ(writeWithoutWaiting(socket.ends[1], "second\n"), Taken(7));  // queued by the kernel
  EXPECT_EQ(socket.readAvailable(), "first\nsecond\n");

  socket.fill();
  EXPECT_EQ(writeWithoutWaiting(socket.ends[1], "waits\n"), Taken(0));
  // Room for part of a long line: the part is taken, exactly as it was read.
  char drained[65536];
  ASSERT_GT(read(socket.ends[0], drained, sizeof(drained)), 0);
  socket.readAvailable();
  std::string line(4 << 20, 'y');
  line.back() = '\n';
  const Taken taken = writeWithoutWaiting(socket.ends[1], line);
  ASSERT_TRUE(taken);
  EXPECT_GT(*taken, 0u);
  EXPECT_LT(*taken, line.size());
  EXPECT_EQ(socket.readAvailable(), line.substr(0, *taken));
}

TEST(WriteWithoutWaiting, FailsOnAGoneReaderAndLeavesFilesToTheQueue) {
  // A socket first, while SIGPIPE still ends the process: sending must not raise it.
  for (const Pipe::Kind kind : {Pipe::Kind::socketPair, Pipe::Kind::pipe}) {
    if (kind == Pipe::Kind::pipe) std::signal(SIGPIPE, SIG_IGN);  // as the program does
    Pipe gone(kind);
    close(gone.ends[0]);
    gone.ends[0] = -1;
    EXPECT_EQ(writeWithoutWaiting(gone.ends[1], "line\n"), std::nullopt);
  }

  test::ScratchFolder folder;
  const int file = open(folder.file("out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  EXPECT_EQ(writeWithoutWaiting(file, "line\n"), Taken(0));
  close(file);
}

}  // namespace
}  // namespace qc::output
