#pragma once
// A folder a test hands to another user: a program it starts as an unprivileged clerk, a child that
// switches to one. A test process's temp folder is its scratch folder, which lies in the build, and
// a clone in a home folder (root's is mode 0700) is closed to every other user: the clerk could not
// even reach the folder, and a test of what the clerk may not do timed out, or passed for the wrong
// reason. So this one lies in /tmp, passable but not listable (mode 0711); the test opens further
// what the clerk needs inside. Its name carries the test process's id, so that a later test process
// removes it should this one be killed before its end. Removed with its contents when the object dies.
#include <string>

namespace testsupport {

class PassableTempDir {
 public:
  PassableTempDir();
  ~PassableTempDir();
  PassableTempDir(const PassableTempDir&) = delete;
  PassableTempDir& operator=(const PassableTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes the folders directly under `parent` whose names start with `prefix` followed by the id of
// a process that is gone, and that belong to this user: what killed test processes left in /tmp.
void removeFoldersOfEndedProcesses(const std::string& parent, const std::string& prefix);

}  // namespace testsupport
