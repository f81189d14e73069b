#pragma once
#include <string>

namespace testsupport {

// A fresh folder under the system temp folder, removed with its contents when the object dies.
class TempDir {
 public:
  TempDir();
  // The same under the given folder.
  explicit TempDir(const std::string& parent);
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

// A data set's journal file holding no live journal (the writers keep it from one write to the
// next, idle between them), or the spare file earlier versions wrote a journal into before renaming
// it in: what it holds is never applied, so a folder's snapshot leaves it out (and putting a
// snapshot back removes it, as any file the snapshot lacks). A live journal stays in a snapshot.
bool isUnreadJournalFile(const std::string& path);
// A live journal at the path (a write cut short, not rolled back yet).
bool liveJournalAt(const std::string& path);

}  // namespace testsupport
