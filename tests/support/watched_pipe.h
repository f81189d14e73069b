#pragma once
// A pipe made under a file's name, watched at its other end for as long as the object lives. A
// program that opened it to read would wait for a writer for ever: the watcher opens the writing end
// whenever anyone holds the pipe open, which lets such a reader go (it reads an end of file), so
// that a test fails where the program would hang, and remembers that the pipe was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class WatchedPipe {
 public:
  explicit WatchedPipe(std::string path) : path_(std::move(path)), made_(::mkfifo(path_.c_str(), 0666) == 0) {
    watcher_ = std::thread([this] {
      while (!stop_) {
        // Succeeds only while a reader holds the pipe (or waits in its open); never through a link,
        // and what else has come to lie under the name is no open of this pipe.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          struct stat st{};
          if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) opened_ = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~WatchedPipe() {
    stop_ = true;
    watcher_.join();
  }
  WatchedPipe(const WatchedPipe&) = delete;
  WatchedPipe& operator=(const WatchedPipe&) = delete;

  bool made() const { return made_; }
  // Whether anyone had the pipe open while it was watched.
  bool opened() const { return opened_; }

 private:
  std::string path_;
  bool made_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::thread watcher_;
};

}  // namespace testsupport
