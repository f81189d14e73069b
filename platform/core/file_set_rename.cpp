#include "platform/core/file_set_rename.h"

#include <algorithm>
#include <sstream>

#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace plat {
namespace {

std::string listOf(const std::string& folder) { return folder + "/RENAMES.PENDING"; }

// A list is a line a file of a set of a few dozen: anything far longer is no list of ours.
constexpr std::int64_t kMaxListBytes = 64 * 1024;
constexpr char kKeepField[] = "keep";

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One rename of a list, by base names in the list's folder.
struct Entry {
  std::string temporary, target;
  bool keep = false;
};

// The renames an entry names, done where the temporary is still there (a rename already done has
// taken it away): the target kept first where asked, then the temporary put in its place.
bool renameListed(const std::string& folder, const std::vector<Entry>& entries) {
  bool ok = true;
  for (const Entry& e : entries) {
    const std::string from = folder + "/" + e.temporary, to = folder + "/" + e.target;
    PathInfo tmp, target;
    if (fs().info(from, tmp, /*noFollow=*/true) != kErrNone || fs().info(to, target, /*noFollow=*/true) != kErrNone) {
      ok = false;
      continue;
    }
    if (!tmp.exists) continue;
    if (e.keep && target.exists && fs().rename(to, folder + "/" + setRenameKept(e.target)) != kErrNone) {
      ok = false;
      continue;
    }
    if (fs().rename(from, to) != kErrNone) ok = false;
  }
  return ok;
}

std::string encodeList(const std::vector<Entry>& entries) {
  std::string bytes;
  for (const Entry& e : entries)
    bytes += e.temporary + '\t' + e.target + (e.keep ? std::string("\t") + kKeepField : "") + '\n';
  return bytes;
}

// The entries of a list found in `folder`, or false where it names anything but a pair of one of
// ownNames and its temporary, or a temporary that is not a plain file (a link planted under the
// name would be renamed over the target). Lists of earlier versions named the files by their paths:
// a path into the folder itself is taken for its base name.
bool decodeList(const std::string& folder, const std::string& bytes, const std::vector<std::string>& ownNames,
                std::vector<Entry>& entries) {
  std::istringstream lines(bytes);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const auto tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields.size() < 2 || fields.size() > 3 || (fields.size() == 3 && fields[2] != kKeepField)) return false;
    Entry e{nameInFolder(folder, fields[0]), nameInFolder(folder, fields[1]), fields.size() == 3};
    if (e.target.empty() || std::find(ownNames.begin(), ownNames.end(), e.target) == ownNames.end()) return false;
    if (e.temporary != setRenameTemporary(e.target)) return false;
    PathInfo tmp;
    if (fs().info(folder + "/" + e.temporary, tmp, /*noFollow=*/true) != kErrNone) return false;
    if (tmp.exists && !tmp.isFile) return false;
    entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace

std::string setRenameTemporary(const std::string& target) { return target + ".tmp"; }
std::string setRenameKept(const std::string& target) { return target + ".OLD"; }

bool renameSetIntoPlace(const std::string& folder, const std::vector<std::string>& targets, bool keepReplaced) {
  const std::string list = listOf(folder), fresh = list + ".new";
  std::vector<Entry> entries;
  bool inFolder = true;
  for (const std::string& t : targets) {
    inFolder = inFolder && folderOf(t) == folder;
    entries.push_back({baseName(setRenameTemporary(t)), baseName(t), keepReplaced});
  }
  auto giveUp = [&] {
    fs().unlink(fresh);
    fs().unlink(list);
    for (const std::string& t : targets) fs().unlink(setRenameTemporary(t));
    return false;
  };
  // A list names files of its own folder only: one that could not be read back is never written.
  if (!inFolder) return giveUp();
  // Held while the renames run, so that a program starting meanwhile leaves them to this one: from
  // before the list is in place (the hold goes with the file through its rename), as a program that
  // found it in place and free while its folder was flushed would do the renames beside this one.
  ExclusiveUse working;
  if (fs().writeWhole(fresh, encodeList(entries)) != kErrNone) return giveUp();
  working.acquire(fresh);
  if (fs().rename(fresh, list) != kErrNone || fs().syncDir(folder) != kErrNone) return giveUp();
  const bool ok = renameListed(folder, entries) && fs().syncDir(folder) == kErrNone;
  return ok && fs().unlink(list) == kErrNone && fs().syncDir(folder) == kErrNone;
}

SetRenames finishSetRenames(const std::string& folder, const std::vector<std::string>& ownNames) {
  const std::string list = listOf(folder);
  // A list half written was never put in place: its renames never began.
  PathInfo pi;
  if (fs().info(list + ".new", pi, /*noFollow=*/true) == kErrNone && pi.exists) fs().unlink(list + ".new");
  if (fs().info(list, pi, /*noFollow=*/true) != kErrNone) return SetRenames::Left;
  if (!pi.exists) return SetRenames::Done;
  std::string bytes;
  std::vector<Entry> entries;
  bool sound = pi.isFile && pi.size <= kMaxListBytes;
  if (sound) {
    if (isFileInUse(list)) return SetRenames::Left;
    if (fs().readWhole(list, bytes) != kErrNone) return SetRenames::Left;
    sound = decodeList(folder, bytes, ownNames, entries);
  }
  if (!sound) return setAside(list) ? SetRenames::Damaged : SetRenames::Left;
  if (!renameListed(folder, entries) || fs().syncDir(folder) != kErrNone) return SetRenames::Left;
  return fs().unlink(list) == kErrNone && fs().syncDir(folder) == kErrNone ? SetRenames::Done : SetRenames::Left;
}

bool asRenamed(const std::string& folder, const std::vector<std::string>& ownNames, std::vector<std::string>& paths) {
  const std::string list = listOf(folder);
  PathInfo pi;
  if (fs().info(list, pi, /*noFollow=*/true) != kErrNone) return false;
  if (!pi.exists) return true;
  std::string bytes;
  std::vector<Entry> entries;
  if (!pi.isFile || pi.size > kMaxListBytes || fs().readWhole(list, bytes) != kErrNone ||
      !decodeList(folder, bytes, ownNames, entries))
    return false;
  std::vector<std::string> renamed = paths;
  for (const Entry& e : entries) {
    PathInfo tmp;
    const std::string temporary = folder + "/" + e.temporary;
    if (fs().info(temporary, tmp, /*noFollow=*/true) != kErrNone) return false;
    if (!tmp.exists) continue;  // renamed already: the target is the new file
    for (std::string& p : renamed)
      if (folderOf(p) == folder && baseName(p) == e.target) p = temporary;
  }
  paths = std::move(renamed);
  return true;
}

}  // namespace plat
