#include "platform/core/file_set_rename.h"

#include <sstream>

#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace plat {
namespace {

std::string listOf(const std::string& folder) { return folder + "/RENAMES.PENDING"; }

bool exists(const std::string& path) {
  PathInfo info;
  return fs().info(path, info) == kErrNone && info.exists;
}

// The renames a list names, done where the temporary is still there.
bool renameListed(const std::string& bytes) {
  std::istringstream lines(bytes);
  std::string line;
  bool ok = true;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string from = line.substr(0, tab), to = line.substr(tab + 1);
    if (exists(from) && fs().rename(from, to) != kErrNone) ok = false;
  }
  return ok;
}

}  // namespace

bool renameSetIntoPlace(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& renames) {
  const std::string list = listOf(folder), fresh = list + ".new";
  std::string bytes;
  for (const auto& [from, to] : renames) bytes += from + '\t' + to + '\n';
  // Held while the renames run, so that a program starting meanwhile leaves them to this one.
  ExclusiveUse working;
  if (fs().writeWhole(fresh, bytes) != kErrNone || fs().rename(fresh, list) != kErrNone ||
      fs().syncDir(folder) != kErrNone) {
    fs().unlink(fresh);
    fs().unlink(list);
    for (const auto& r : renames) fs().unlink(r.first);
    return false;
  }
  working.acquire(list);
  const bool ok = renameListed(bytes) && fs().syncDir(folder) == kErrNone;
  return ok && fs().unlink(list) == kErrNone && fs().syncDir(folder) == kErrNone;
}

bool finishSetRenames(const std::string& folder) {
  const std::string list = listOf(folder);
  // A list half written was never put in place: its renames never began.
  if (exists(list + ".new")) fs().unlink(list + ".new");
  if (!exists(list)) return true;
  if (isFileInUse(list)) return false;
  std::string bytes;
  if (fs().readWhole(list, bytes) != kErrNone) return false;
  if (!renameListed(bytes) || fs().syncDir(folder) != kErrNone) return false;
  return fs().unlink(list) == kErrNone && fs().syncDir(folder) == kErrNone;
}

}  // namespace plat
