/*
 * Runs second processes for tests, either a function registered by name in this test binary or
 * another executable, and talks to them line by line over two pipes. startChild puts the
 * function's name in an environment variable and starts this binary again; runChildIfRequested
 * finds the name there, looks it up in the registry and runs it. The Child object owns the process
 * id and the parent's pipe ends. Output read from the pipe gathers in its buffer, which the
 * line-waiting methods and remainingLines both consume, so a line taken or passed over by one is
 * gone for the other.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/core/progdir.h"

extern char** environ;

namespace testsupport {
namespace {
// A static inside a function, built on first use, because TEST_CHILD registers children while
// other files' static objects are still being set up, before main.
std::map<std::string, ChildFn>& registry() {
  static std::map<std::string, ChildFn> r;
  return r;
}
std::vector<std::string>& args() {
  static std::vector<std::string> a;
  return a;
}
constexpr const char* kChildEnv = "SUITE_TEST_CHILD";
}  // namespace

bool waitUntil(const std::function<bool()>& seen, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looking before checking the time means that even a timeout of 0 gets one look.
    if (seen()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool registerChild(const std::string& name, ChildFn fn) {
  registry()[name] = std::move(fn);
  return true;
}

const std::vector<std::string>& childArgs() { return args(); }

void childSay(const std::string& line) {
  std::cout << line << std::endl;
}

std::string childListen() {
  std::string line;
  std::getline(std::cin, line);
  return line;
}

bool runChildIfRequested(int argc, char** argv, int& code) {
  const char* name = std::getenv(kChildEnv);
  if (!name || !*name) return false;
  for (int i = 1; i < argc; ++i) args().push_back(argv[i]);
  auto it = registry().find(name);
  if (it == registry().end()) {
    std::cerr << "unknown test child " << name << std::endl;
    // The parent sees this as 99 from wait().
    code = 99;
    return true;
  }
  code = it->second();
  return true;
}

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), out_(std::exchange(o.out_, -1)), in_(std::exchange(o.in_, -1)),
      buffer_(std::move(o.buffer_)) {}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    this->~Child();
    pid_ = std::exchange(o.pid_, -1);
    out_ = std::exchange(o.out_, -1);
    in_ = std::exchange(o.in_, -1);
    buffer_ = std::move(o.buffer_);
  }
  return *this;
}

Child::~Child() {
  // Only a real id may be signalled: kill with -1, which a moved-from or already waited-for Child
  // holds, would reach every process this one may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (in_ >= 0) ::close(in_);
}

std::optional<std::string> Child::nextLineWhere(const std::function<bool(const std::string&)>& wanted,
                                                int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t nl;
    // Lines already buffered are tried before the clock or the pipe, so one that came with an
    // earlier read is found without waiting. A read may end mid-line; that piece stays until its
    // newline arrives.
    while ((nl = buffer_.find('\n')) != std::string::npos) {
      std::string got = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (wanted(got)) return got;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buf[512];
    ssize_t r = ::read(out_, buf, sizeof buf);
    // 0 means the child's output is closed, so no further line can come.
    if (r <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<std::size_t>(r));
  }
}

bool Child::waitForLine(const std::string& line, int timeoutMs) {
  return nextLineWhere([&](const std::string& got) { return got == line; }, timeoutMs).has_value();
}

std::optional<std::string> Child::waitForLineStartingWith(const std::string& prefix, int timeoutMs) {
  return nextLineWhere([&](const std::string& got) { return got.starts_with(prefix); }, timeoutMs);
}

std::vector<std::string> Child::remainingLines() {
  char buf[4096];
  for (;;) {
    // Blocks until every holder of the pipe's write end has closed it, hence the call only after
    // the child has ended. Text after the last newline is not returned.
    ssize_t r = ::read(out_, buf, sizeof buf);
    if (r <= 0) break;
    buffer_.append(buf, static_cast<std::size_t>(r));
  }
  std::vector<std::string> lines;
  std::size_t nl;
  while ((nl = buffer_.find('\n')) != std::string::npos) {
    lines.push_back(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
  }
  return lines;
}

void Child::say(const std::string& line) {
  std::string l = line + "\n";
  [[maybe_unused]] auto r = ::write(in_, l.data(), l.size());
}

int Child::wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int st = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      break;
    }
    ::usleep(2000);
  }
  // The id is reaped and may be reused by the system, so the destructor must not signal it; a
  // second wait() returns -1.
  pid_ = -1;
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  // A child killed at the timeout gives 128 + 9 = 137.
  return 128 + WTERMSIG(st);
}

namespace {

// Starts exe with the environment of this process, entries of `env` replacing those of the same name.
void spawn(const std::string& exe, const std::vector<std::string>& a, const std::vector<std::string>& env,
            int& pid, int& out, int& in) {
  int outPipe[2], inPipe[2];
  // Close-on-exec keeps the parent's ends out of the children; the dup2 copies on 0 and 1 stay
  // open. Stderr is shared with the test.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argvS{exe};
  argvS.insert(argvS.end(), a.begin(), a.end());
  std::vector<char*> argv;
  // These pointers reach into argvS, which must not change until the spawn; envp relies on envS
  // likewise.
  for (auto& s : argvS) argv.push_back(s.data());
  argv.push_back(nullptr);
  // "HOME=/tmp/x" gives "HOME", so names are compared whole, not as prefixes.
  auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> envS;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& mine : env) replaced = replaced || nameOf(mine) == nameOf(entry);
    if (!replaced) envS.push_back(entry);
  }
  envS.insert(envS.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& s : envS) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  pid_t p = -1;
  int rc = posix_spawn(&p, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(outPipe[1]);
  ::close(inPipe[0]);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  pid = p;
  out = outPipe[0];
  in = inPipe[1];
}

}  // namespace

Child startChild(const std::string& name, const std::vector<std::string>& a, const std::vector<std::string>& env) {
  std::vector<std::string> all{std::string(kChildEnv) + "=" + name};
  all.insert(all.end(), env.begin(), env.end());
  return startProgram(plat::executablePath(), a, all);
}

Child startProgram(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Child c;
  spawn(exe, args, env, c.pid_, c.out_, c.in_);
  return c;
}

}  // namespace testsupport
