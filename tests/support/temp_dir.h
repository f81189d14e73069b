#pragma once
#include <string>

namespace testsupport {

// A fresh folder under the system temp folder, removed with its contents when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole file as bytes ("" when missing).
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// The file a data set's journal is written into before it goes live, kept from one write to the
// next: what it holds is never read, so a folder's snapshot leaves it out (and putting a snapshot
// back removes it, as any file the snapshot lacks).
inline bool isUnreadJournalFile(const std::string& name) { return name.ends_with(".JNL.new"); }

}  // namespace testsupport
