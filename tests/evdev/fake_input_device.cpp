#include "fake_input_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace qc::test {

struct FakeInputDevice::State {
  FakeDeviceKind kind;
  std::set<unsigned> keysDown;
};

namespace {

using NodeId = std::pair<dev_t, ino_t>;

std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

std::map<NodeId, std::shared_ptr<FakeInputDevice::State>>& registry() {
  static std::map<NodeId, std::shared_ptr<FakeInputDevice::State>> devices;
  return devices;
}

NodeId nodeOf(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

std::shared_ptr<FakeInputDevice::State> fakeBehind(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return nullptr;
  std::lock_guard lock(registryLock());
  const auto found = registry().find(nodeOf(status));
  return found == registry().end() ? nullptr : found->second;
}

// Fills a bit array of the given size in bytes as the kernel does.
int answerBits(void* argument, unsigned size, const std::set<unsigned>& codes) {
  auto* bytes = static_cast<unsigned char*>(argument);
  std::memset(bytes, 0, size);
  for (unsigned code : codes) {
    if (code / 8 < size) bytes[code / 8] |= static_cast<unsigned char>(1u << (code % 8));
  }
  return static_cast<int>(size);
}

std::set<unsigned> setOf(const std::vector<unsigned>& codes) {
  return {codes.begin(), codes.end()};
}

int answer(const FakeInputDevice::State& device, unsigned long request, void* argument) {
  const unsigned number = _IOC_NR(request);
  const unsigned size = _IOC_SIZE(request);
  const FakeDeviceKind& kind = device.kind;
  if (number >= _IOC_NR(EVIOCGBIT(0, 0)) && number < _IOC_NR(EVIOCGBIT(EV_MAX + 1, 0))) {
    const unsigned type = number - _IOC_NR(EVIOCGBIT(0, 0));
    std::set<unsigned> codes;
    if (type == 0) {
      codes.insert(EV_SYN);
      if (!kind.keys.empty()) codes.insert(EV_KEY);
      if (!kind.relativeAxes.empty()) codes.insert(EV_REL);
      if (!kind.litLights.empty()) codes.insert(EV_LED);
    }
    if (type == EV_KEY) codes = setOf(kind.keys);
    if (type == EV_REL) codes = setOf(kind.relativeAxes);
    if (type == EV_LED) codes = setOf(kind.litLights);
    return answerBits(argument, size, codes);
  }
  if (number == _IOC_NR(EVIOCGVERSION)) {
    *static_cast<int*>(argument) = EV_VERSION;
    return 0;
  }
  if (number == _IOC_NR(EVIOCGID)) {
    std::memset(argument, 0, sizeof(input_id));
    return 0;
  }
  if (number == _IOC_NR(EVIOCGNAME(0))) {
    std::strncpy(static_cast<char*>(argument), kind.name.c_str(), size);
    return static_cast<int>(std::min<size_t>(kind.name.size() + 1, size));
  }
  if (number == _IOC_NR(EVIOCGKEY(0))) return answerBits(argument, size, device.keysDown);
  if (number == _IOC_NR(EVIOCGLED(0))) return answerBits(argument, size, setOf(kind.litLights));
  if (number == _IOC_NR(EVIOCGPROP(0)) || number == _IOC_NR(EVIOCGSW(0))) {
    return answerBits(argument, size, {});
  }
  // No physical path or unique id, as for a virtual device.
  errno = (number == _IOC_NR(EVIOCGPHYS(0)) || number == _IOC_NR(EVIOCGUNIQ(0))) ? ENOENT : EINVAL;
  return -1;
}

void writeAll(int fd, const std::vector<input_event>& events) {
  const auto size = static_cast<ssize_t>(events.size() * sizeof(input_event));
  if (::write(fd, events.data(), static_cast<size_t>(size)) != size) {
    throw std::runtime_error("a fake device's FIFO took less than a frame");
  }
}

}  // namespace

input_event inputEvent(unsigned type, unsigned code, int value) {
  input_event event{};
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  return event;
}

FakeInputDevice::FakeInputDevice(std::filesystem::path path, FakeDeviceKind kind)
    : path_(std::move(path)),
      state_(std::make_shared<State>(State{kind, setOf(kind.heldAtStart)})) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
  // Read and write, so that opening waits for no reader.
  writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  fstat(writer_, &status);
  node_ = nodeOf(status);
  std::lock_guard lock(registryLock());
  registry()[node_] = state_;
}

FakeInputDevice::~FakeInputDevice() {
  std::lock_guard lock(registryLock());
  std::erase_if(registry(), [this](const auto& entry) { return entry.second == state_; });
  if (writer_ >= 0) ::close(writer_);
  std::filesystem::remove(path_);
}

void FakeInputDevice::send(const std::vector<input_event>& frame) {
  std::vector<input_event> events = frame;
  for (const input_event& event : frame) {
    if (event.type != EV_KEY) continue;
    if (event.value == 0) state_->keysDown.erase(event.code);
    if (event.value != 0) state_->keysDown.insert(event.code);
  }
  events.push_back(inputEvent(EV_SYN, SYN_REPORT, 0));
  writeAll(writer_, events);
}

void FakeInputDevice::drop(std::vector<unsigned> heldAfter) {
  state_->keysDown = setOf(heldAfter);
  writeAll(writer_, {inputEvent(EV_SYN, SYN_DROPPED, 0)});
}

void FakeInputDevice::hangUp() {
  // A reader sees the hang-up only of a writer that came after it.
  const int lateWriter = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (lateWriter >= 0) ::close(lateWriter);
  ::close(writer_);
  writer_ = -1;
}

void FakeInputDevice::removeNode() {
  std::filesystem::remove(path_);
}

size_t FakeInputDevice::unread() const {
  int bytes = 0;
  if (writer_ < 0 || ::ioctl(writer_, FIONREAD, &bytes) != 0) return 0;
  return static_cast<size_t>(bytes);
}

int FakeInputDevice::readers() const {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat status {};
    if (fd != writer_ && fstat(fd, &status) == 0 && nodeOf(status) == node_) ++count;
  }
  return count;
}

}  // namespace qc::test

// Every ioctl of this program passes here: evdev requests on a fake device's
// FIFO are answered for it; everything else goes to the C library.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (_IOC_TYPE(request) == 'E') {
    if (auto device = qc::test::fakeBehind(fd)) return qc::test::answer(*device, request, argument);
  }
  using Ioctl = int (*)(int, unsigned long, ...);
  static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, argument);
}
