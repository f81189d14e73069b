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

// A data set's log file that can be read (the writers keep it from one write to the next; the
// records in it are in the data files already, or redone by the next program to open the folder),
// or the spare file a log is made in before it is renamed in: no data, so a folder's snapshot
// leaves it out (and putting a snapshot back removes it, as any file the snapshot lacks). A log
// that fails its check stays in a snapshot.
bool isUnreadJournalFile(const std::string& path);
// A log at the path with a write for the next opener to redo (its writer stopped on the way), or an
// earlier version's live journal.
bool liveJournalAt(const std::string& path);

}  // namespace testsupport
