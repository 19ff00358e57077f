#include "support/beep_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "support/recorded_file.h"

namespace qc::test {
namespace {

// Flashes the watcher painted at most this late after their sound came place
// the file's time on the host clock.
constexpr double kPromptFlash = 0.010;
// Half the beeps' period: a flash nearer than this to a beep's time is its own.
constexpr double kHalfPeriod = 0.4;

// Mean brightness (0-255) of the watcher's window in each video frame, with
// the frame's time.
std::vector<std::pair<double, int>> watcherBrightness(const std::string& path) {
  const std::string crop = "crop=" + std::to_string(kWatcherSize) + ":" +
                           std::to_string(kWatcherSize) + ":0:0,scale=1:1:flags=area,format=gray";
  const std::string bytes =
      commandOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-vf", crop,
                     "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
  const std::vector<double> times = videoFrameTimes(path);
  std::vector<std::pair<double, int>> frames;
  for (size_t i = 0; i < std::min(times.size(), bytes.size()); ++i) {
    frames.emplace_back(times[i], static_cast<unsigned char>(bytes[i]));
  }
  return frames;
}

// Times (s) at which sound reaches `loud` after at least 0.2 s of the file
// below it: sound the file starts in has no onset there.
std::vector<double> soundOnsets(const std::vector<float>& samples, float loud) {
  std::vector<double> onsets;
  long lastLoud = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) < loud) continue;
    if (static_cast<long>(i) - lastLoud > kSoundRate / 5) onsets.push_back(double(i) / kSoundRate);
    lastLoud = static_cast<long>(i);
  }
  return onsets;
}

// Each flash as the times of its first white frame and of the frame before
// it: the watcher turned white in between.
struct Flash {
  double lastDark;
  double firstWhite;
};
std::vector<Flash> flashes(const std::vector<std::pair<double, int>>& frames) {
  std::vector<Flash> found;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i - 1].second <= 128 && frames[i].second > 128) {
      found.push_back({frames[i - 1].first, frames[i].first});
    }
  }
  return found;
}

// The watcher's flashes as it reports them: painted when (host seconds) and
// how late (s) after their sound came.
struct PaintedFlash {
  double at;
  double late;
};
std::vector<PaintedFlash> paintedFlashes(const std::string& watcherStderr) {
  std::vector<PaintedFlash> painted;
  std::istringstream lines(watcherStderr);
  for (std::string line; std::getline(lines, line);) {
    double at = 0, lateMs = 0;
    if (std::sscanf(line.c_str(), "flash at %lf s, %lf ms late", &at, &lateMs) == 2) {
      painted.push_back({at, lateMs / 1000});
    }
  }
  return painted;
}

// The host time of a time of the file whose time 0 was at origin: later by
// each pause that began before it.
double hostTimeOf(double fileTime, double origin, const std::vector<PausedSpan>& pauses) {
  double host = origin + fileTime;
  for (const auto& [paused, resumed] : pauses) {
    if (host >= paused) host += resumed - paused;
  }
  return host;
}

}  // namespace

// How late the watcher painted each beep's flash: the one nearest to the
// beep's host time. The file's time 0 on the host clock is where the
// prompt flashes put the file's flashes, near when the start was seen (a
// busy test can see it late, but not by half a period).
FlashLateness flashLateness(const std::string& path, const std::string& watcherStderr,
                            double startSeen, const std::vector<PausedSpan>& pauses) {
  const std::vector<PaintedFlash> painted = paintedFlashes(watcherStderr);
  std::vector<double> origins;
  for (const Flash& flash : flashes(watcherBrightness(path))) {
    const double sinceStart = hostTimeOf(flash.firstWhite, startSeen, pauses) - startSeen;
    for (const PaintedFlash& paint : painted) {
      const double origin = paint.at - sinceStart;
      if (paint.late <= kPromptFlash && std::fabs(origin - startSeen) < kHalfPeriod) {
        origins.push_back(origin);
      }
    }
  }
  double origin = startSeen;
  if (!origins.empty()) {
    std::nth_element(origins.begin(), origins.begin() + origins.size() / 2, origins.end());
    origin = origins[origins.size() / 2];
  }
  // A beep's flash is the one meant for its moment: a watcher that was held
  // up paints a late flash right before the next one, and by the moment
  // painted the two are a millisecond apart.
  return [painted, origin, pauses](double beep) -> std::optional<double> {
    std::optional<double> late;
    double nearest = kHalfPeriod;
    const double host = hostTimeOf(beep, origin, pauses);
    for (const PaintedFlash& paint : painted) {
      const double distance = std::fabs(paint.at - paint.late - host);
      if (distance < nearest) {
        nearest = distance;
        late = paint.late;
      }
    }
    return late;
  };
}

// Each beep of the file is matched with its flash: the flash comes within
// ±60 ms of the beep as a median and within `each` for every beep. A frame
// shows a flash up to a frame interval after it began, more when the encoder
// dropped frames, so each flash lies between its first white frame and the
// frame before. The median takes the middle of those spans that are no wider
// than two frames. A flash the watcher painted late (a busy machine) is taken
// back by that much: the test measures the file, not the watcher. The number
// of beeps checked.
size_t expectBeepsInSyncWithFlashes(const std::string& path, const FlashLateness& lateness,
                                    double frameInterval, double each, float loud) {
  const double wellMeasured = 2 * frameInterval;
  const std::vector<double> beeps = soundOnsets(decodedSound(path), loud);
  const std::vector<Flash> seen = flashes(watcherBrightness(path));
  std::vector<double> offsets;
  std::string listing;
  size_t checked = 0;
  for (double beep : beeps) {
    const double late = lateness(beep).value_or(0);
    // The flash whose span lies nearest to where the watcher put it: a beep
    // that came while the encoder dropped frames has its flash in a wide
    // span, not in the next one, and a watcher held up for longer than half
    // a period painted it nearer to the next beep than to its own.
    const double painted = beep + late;
    const auto distance = [&](const Flash& flash) {
      return std::max({flash.lastDark - painted, painted - flash.firstWhite, 0.0});
    };
    const auto flash =
        std::min_element(seen.begin(), seen.end(),
                         [&](const Flash& a, const Flash& b) { return distance(a) < distance(b); });
    if (flash == seen.end()) {
      ADD_FAILURE() << "no flash at all";
      break;
    }
    // The encoder dropped every frame that showed it.
    if (distance(*flash) > kHalfPeriod) {
      listing += " (no frame shows its flash)";
      continue;
    }
    ++checked;
    const double earliest = flash->lastDark - beep - late;
    const double latest = flash->firstWhite - beep - late;
    if (latest - earliest <= wellMeasured) offsets.push_back((earliest + latest) / 2);
    listing += " " + std::to_string(std::lround(earliest * 1000)) + ".." +
               std::to_string(std::lround(latest * 1000));
    if (late > kPromptFlash) listing += "(" + std::to_string(std::lround(late * 1000)) + " late)";
    EXPECT_TRUE(earliest <= each && latest >= -each)
        << "beep at " << beep << " s, flash between " << flash->lastDark << " and "
        << flash->firstWhite << " s";
  }
  if (offsets.size() < 3) {
    ADD_FAILURE() << "too few beeps measured to a frame or two:" << listing;
    return checked;
  }
  std::vector<double> sorted = offsets;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  EXPECT_LE(std::fabs(median), 0.060) << "flash minus beep (ms):" << listing;
  std::printf("flash minus beep (ms):%s; median %ld\n", listing.c_str(),
              std::lround(median * 1000));
  return checked;
}

}  // namespace qc::test
