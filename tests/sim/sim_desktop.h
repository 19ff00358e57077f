#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/recordable_content.h"
#include "platform/screens.h"
#include "platform/window_list.h"

namespace qc::sim {

// Scripted screens. Guarded, since polls may read them off the test thread.
class SimScreens : public platform::Screens {
 public:
  void set(std::vector<platform::Screen> screens, std::optional<platform::Screen> main) {
    std::lock_guard<std::mutex> lock(mutex_);
    screens_ = std::move(screens);
    main_ = std::move(main);
  }
  std::vector<platform::Screen> screens() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return screens_;
  }
  std::optional<platform::Screen> primaryScreen() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return main_;
  }

 private:
  std::mutex mutex_;
  std::vector<platform::Screen> screens_;
  std::optional<platform::Screen> main_;
};

// Scripted window list: the on-screen list (none: it cannot be had), and
// per-window answers for the single-window query (a missing entry answers
// with an empty list).
class SimWindowList : public platform::WindowList {
 public:
  std::atomic<int> singleWindowQueries{0};

  void setOnScreen(std::optional<std::vector<platform::WindowDescription>> list) {
    std::lock_guard<std::mutex> lock(mutex_);
    onScreen_ = std::move(list);
  }
  void setWindow(uint32_t id, std::optional<platform::WindowDescription> description) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (description) {
      single_[id] = *description;
    } else {
      single_.erase(id);
    }
  }
  platform::Result<std::vector<platform::WindowDescription>> onScreenWindows() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!onScreen_) return platform::Error{"SimWindowList", 1, "The window list cannot be had"};
    return *onScreen_;
  }
  platform::Result<std::vector<platform::WindowDescription>> findWindow(uint32_t id) override {
    ++singleWindowQueries;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = single_.find(id);
    if (found == single_.end()) return std::vector<platform::WindowDescription>{};
    return std::vector<platform::WindowDescription>{found->second};
  }

 private:
  std::mutex mutex_;
  std::optional<std::vector<platform::WindowDescription>> onScreen_;
  std::map<uint32_t, platform::WindowDescription> single_;
};

class SimRunningApplications : public platform::RunningApplications {
 public:
  std::map<int32_t, platform::RunningApplication> applications;
  std::optional<platform::RunningApplication> byPid(int32_t pid) override {
    auto found = applications.find(pid);
    if (found == applications.end()) return std::nullopt;
    return found->second;
  }
};

// The content query answers at once, on the calling thread, unless the test
// holds the answer back (then deliverPending() answers later).
class SimRecordableContent : public platform::RecordableContentQuery {
 public:
  platform::RecordableContent content;
  std::optional<platform::Error> error;
  bool holdAnswer = false;
  int queries = 0;

  void findRecordableContent(Completion completion) override {
    ++queries;
    if (holdAnswer) {
      pending_ = std::move(completion);
      return;
    }
    answer(completion);
  }
  void deliverPending() {
    auto completion = std::move(pending_);
    pending_ = nullptr;
    if (completion) answer(completion);
  }

 private:
  void answer(const Completion& completion) {
    if (error) {
      completion(*error);
    } else {
      completion(content);
    }
  }
  Completion pending_;
};

}  // namespace qc::sim
