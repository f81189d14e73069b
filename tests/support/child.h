#pragma once
// Second processes for tests of locks and single instances. A child is a named function in the
// test binary; runChild starts the binary again with that name and the given arguments and the
// child's main runs only that function.
//
//   TEST_CHILD(holdLock) { ...; return 0; }       // args via testsupport::childArgs()
//   auto c = testsupport::startChild("holdLock", {path, "500"});
//   c.waitForLine("locked");  ...  EXPECT_EQ(c.wait(), 0);
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How long a test waits for another process to reach a state (started, holding a lock, a file
// written, ended) before it calls the state missed. A program built with the sanitizer can take
// several seconds to start on a loaded machine; every wait returns as soon as the state holds.
inline constexpr int kPatienceMs = 30000;

// Looks at `seen` every 20 ms until it holds or timeoutMs have passed; whether it held. The look
// that held is the answer: a state another process is still changing (a folder it makes files in)
// is not looked at a second time, where it may read otherwise.
bool waitUntil(const std::function<bool()>& seen, int timeoutMs = kPatienceMs);

using ChildFn = std::function<int()>;
bool registerChild(const std::string& name, ChildFn fn);
const std::vector<std::string>& childArgs();
// Prints a line to the parent (stdout, flushed).
void childSay(const std::string& line);
// Blocks until the parent writes a line to the child's stdin; returns it.
std::string childListen();

class Child {
 public:
  Child() = default;
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();
  // Waits up to timeoutMs for the child to print exactly this line; false on timeout or exit.
  bool waitForLine(const std::string& line, int timeoutMs = kPatienceMs);
  // Waits the same way for a line that starts with `prefix` (one that carries a number, say); that
  // line, or nothing on timeout or exit. The lines before it are passed over, as waitForLine's are.
  std::optional<std::string> waitForLineStartingWith(const std::string& prefix, int timeoutMs = kPatienceMs);
  void say(const std::string& line);
  // After the child has ended: every line it printed that no waitForLine has taken.
  std::vector<std::string> remainingLines();
  // Exit code (or 128 + signal); kills the child after timeoutMs.
  int wait(int timeoutMs = kPatienceMs);
  int pid() const { return pid_; }

 private:
  friend Child startProgram(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&);
  std::optional<std::string> nextLineWhere(const std::function<bool(const std::string&)>& wanted, int timeoutMs);
  int pid_ = -1, out_ = -1, in_ = -1;
  std::string buffer_;
};

// env: extra "NAME=value" entries.
Child startChild(const std::string& name, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {});

// Starts another executable (a program of the suite) the same way; its stdout is the child's.
Child startProgram(const std::string& exe, const std::vector<std::string>& args = {},
                   const std::vector<std::string>& env = {});

// Called from main: runs the child named in the environment, if any. Returns true (with code)
// when this process is a child.
bool runChildIfRequested(int argc, char** argv, int& code);

}  // namespace testsupport

#define TEST_CHILD(name)                                                                         \
  static int testChild_##name();                                                               \
  [[maybe_unused]] static const bool testChildReg_##name = ::testsupport::registerChild(#name, testChild_##name); \
  static int testChild_##name()
