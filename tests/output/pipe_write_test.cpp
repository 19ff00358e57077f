#include "output/pipe_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace qc::output {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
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
  int ends[2] = {-1, -1};
};

TEST(WriteIfPipeIsEmpty, WritesAtOnceOnlyWhileTheReaderKeepsUpAndNeverWaits) {
  Pipe pipe;
  EXPECT_EQ(writeIfPipeIsEmpty(pipe.ends[1], "first\n"), std::optional<bool>(true));
  EXPECT_EQ(writeIfPipeIsEmpty(pipe.ends[1], "second\n"), std::nullopt);  // "first" unread
  EXPECT_EQ(pipe.readAvailable(), "first\n");

  // A reader that stopped reading: fill the pipe to the last byte.
  const int flags = fcntl(pipe.ends[1], F_GETFL);
  fcntl(pipe.ends[1], F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(pipe.ends[1], block.data(), block.size()) > 0) {
  }
  while (write(pipe.ends[1], "x", 1) > 0) {
  }
  fcntl(pipe.ends[1], F_SETFL, flags);  // blocking again, as stdout is
  EXPECT_EQ(writeIfPipeIsEmpty(pipe.ends[1], "waits\n"), std::nullopt);

  pipe.readAvailable();
  EXPECT_EQ(writeIfPipeIsEmpty(pipe.ends[1], "read again\n"), std::optional<bool>(true));
  EXPECT_EQ(pipe.readAvailable(), "read again\n");
}

TEST(WriteIfPipeIsEmpty, LeavesWhatIsNotAPipeOrTooLongToTheQueue) {
  Pipe pipe;
  EXPECT_EQ(writeIfPipeIsEmpty(pipe.ends[1], std::string(PIPE_BUF + 1, 'x')), std::nullopt);
  EXPECT_EQ(pipe.readAvailable(), "");

  test::ScratchFolder folder;
  const int file = open(folder.file("out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  EXPECT_EQ(writeIfPipeIsEmpty(file, "line\n"), std::nullopt);
  close(file);
}

}  // namespace
}  // namespace qc::output
