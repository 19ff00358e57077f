#include "app/window_listing.h"

#include <string>

#include "app/permission_checks.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

void addTextIfPresent(output::Record& entry, const char* key,
                      const std::optional<std::string>& text) {
  if (text && !text->empty()) entry[key] = *text;
}

}  // namespace

output::Record windowDocument(platform::WindowList& windowList,
                              platform::RunningApplications& applications,
                              platform::Screens& screens) {
  output::Record windows = output::Record::object();
  // A list that cannot be had is answered as an empty one.
  auto descriptions = windowList.onScreenWindows();
  if (!descriptions) descriptions = std::vector<platform::WindowDescription>{};
  for (const platform::WindowDescription& description : *descriptions) {
    if (!description.id) continue;
    const platform::Rect bounds = description.bounds.value_or(platform::Rect{});
    if (bounds.isEmpty()) continue;
    std::optional<platform::RunningApplication> application;
    if (description.pid) application = applications.byPid(*description.pid);
    std::optional<std::string> appName;
    if (application) appName = application->name;
    if (!appName) appName = description.appClass;

    output::Record entry = output::Record::object();
    entry["windowID"] = *description.id;
    addTextIfPresent(entry, "appName", appName);
    addTextIfPresent(entry, "windowTitle", description.name);
    if (application) addTextIfPresent(entry, "bundleId", application->desktopEntryId);
    entry["x"] = bounds.x;
    entry["y"] = bounds.y;
    entry["width"] = bounds.width;
    entry["height"] = bounds.height;
    entry["scaleFactor"] = platform::scaleAt(screens, {bounds.midX(), bounds.midY()});
    windows[std::to_string(*description.id)] = std::move(entry);
  }
  output::Record document = output::Record::object();
  document["windows"] = std::move(windows);
  return document;
}

int runListWindowsMode(platform::Platform& platform) {
  platform.desktopSession().connect();
  if (!ensureScreenCapturePermission(platform.permissions())) return 1;
  const output::Record document =
      windowDocument(platform.windowList(), platform.runningApplications(), platform.screens());
  std::string error;
  const std::optional<std::string> text = output::serialize(document, error);
  if (!text) {
    output::logLine("QuilloryCapture list-windows error: %s\n", error.c_str());
    return 1;
  }
  output::writeOutputLine(std::move(*text));
  return 0;
}

}  // namespace qc
