#pragma once
// Second processes for tests of locks and single instances. A child is a named function in the
// test binary; runChild starts the binary again with that name and the given arguments and the
// child's main runs only that function.
//
//   TEST_CHILD(holdLock) { ...; return 0; }       // args via testsupport::childArgs()
//   auto c = testsupport::startChild("holdLock", {path, "500"});
//   c.waitForLine("locked");  ...  EXPECT_EQ(c.wait(), 0);
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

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
  bool waitForLine(const std::string& line, int timeoutMs = 10000);
  void say(const std::string& line);
  // After the child has ended: every line it printed that no waitForLine has taken.
  std::vector<std::string> remainingLines();
  // Exit code (or 128 + signal); kills the child after timeoutMs.
  int wait(int timeoutMs = 30000);
  int pid() const { return pid_; }

 private:
  friend Child startProgram(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&);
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
