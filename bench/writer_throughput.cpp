// Frames per second and CPU time of the FFmpeg file writer (1280x720 unless
// given), for
// busy content (every frame differs) and still content (one frame repeated).
// Frames are appended as fast as the writer takes them, so the rate is the
// writer's ceiling; the CPU time covers the encoder's threads too.
// Usage: writer_throughput [FRAMES [WIDTHxHEIGHT [FPS]]]
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/linux/media/mp4_media_writers.h"

namespace {

using namespace qc;
using Clock = std::chrono::steady_clock;

int width = 1280;
int height = 720;
int fps = 60;
constexpr int kBusyVariants = 30;  // distinct frames cycled through, made before timing

std::shared_ptr<const platform::FrameImage> busyFrame(int index) {
  auto image = std::make_shared<platform::FrameImage>();
  image->width = width;
  image->height = height;
  image->bytesPerRow = width * 4;
  image->bytes.resize(static_cast<size_t>(image->bytesPerRow) * height);
  unsigned seed = static_cast<unsigned>(index) * 7919u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &image->bytes[(static_cast<size_t>(y) * width + x) * 4];
      seed = seed * 1103515245u + 12345u;
      // A scrolling gradient with some grain, like video playing on screen.
      const int shifted = x + index * 24;
      pixel[0] = static_cast<uint8_t>(shifted + (seed >> 28));
      pixel[1] = static_cast<uint8_t>(y + index * 8);
      pixel[2] = static_cast<uint8_t>((shifted ^ y) + (seed >> 29));
    }
  }
  return image;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void measure(const char* content, int frames,
             const std::vector<std::shared_ptr<const platform::FrameImage>>& images) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("qc-bench-" + std::to_string(getpid()) + "-" + content + ".mp4");
  const platform::WriterSettings settings{
      {static_cast<uint64_t>(width), static_cast<uint64_t>(height), {20'000'000, fps, 120}},
      {48000, 2, 192000}};
  auto opened = linux_desktop::makeMp4MediaWriters(linux_desktop::linkedCodecServicesAccess())
                    ->open(path.string(), settings);
  if (!opened) {
    fprintf(stderr, "%s\n", opened.error().description.c_str());
    exit(1);
  }
  auto writer = std::move(opened).value();
  platform::WriterTrack& video = writer->video();
  writer->startSession(platform::MediaTime::make(0, fps));

  const double cpuBefore = cpuSeconds();
  const auto started = Clock::now();
  for (int index = 0; index < frames; ++index) {
    while (!video.isReady()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto sample = platform::MediaSample::fromImage(
        images[index % images.size()],
        {platform::MediaTime::make(1, fps), platform::MediaTime::make(index, fps),
         platform::MediaTime::invalid()});
    video.append(*sample);
  }
  std::promise<void> finished;
  writer->finish([&](platform::Result<void>) { finished.set_value(); });
  finished.get_future().wait();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpu = cpuSeconds() - cpuBefore;
  printf("%-6s frames=%d fps=%.1f cpu=%.2fs cpu_per_frame=%.1fms file=%.1fMB status=%d\n", content,
         frames, frames / elapsed, cpu, 1000 * cpu / frames,
         static_cast<double>(std::filesystem::file_size(path)) / 1e6,
         static_cast<int>(writer->status()));
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 300;
  if (argc > 2 && sscanf(argv[2], "%dx%d", &width, &height) != 2) {
    fprintf(stderr, "usage: writer_throughput [FRAMES [WIDTHxHEIGHT [FPS]]]\n");
    return 2;
  }
  if (argc > 3) fps = atoi(argv[3]);
  std::vector<std::shared_ptr<const platform::FrameImage>> busy;
  for (int index = 0; index < kBusyVariants; ++index) busy.push_back(busyFrame(index));
  measure("busy", frames, busy);
  measure("still", frames, {busy.front()});
  return 0;
}
