#include "menu/update_copy.h"

#include <QString>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/file_helpers.h"
#include "menu/launcher_helpers.h"
#include "menu/menu_settings.h"
#include "platform/core/filecopy.h"
#include "platform/core/fileinfo.h"
#include "platform/core/filesystem.h"

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// "<base>.*" as the folder search reads it, taken literally: the base name alone or followed by an
// extension.
bool matchesBase(const std::string& name, const std::string& base) {
  if (sameIgnoringCase(name, base)) return true;
  return name.size() > base.size() && name[base.size()] == '.' && sameIgnoringCase(name.substr(0, base.size()), base);
}

bool exists(const std::string& path) {
  // The management helper reads "*" and "?" as wildcards; such a name is tested as it stands.
  if (path.find_first_of("*?", path.find_last_of('/') + 1) == std::string::npos) return Fnc_FileExists(path);
  bool isFile = false;
  return Fnc_PathExists(path, isFile);
}

// The times of a file that could be opened for reading. A link is opened by nothing here: its times
// are those of what it points at, outside the folders, and a newer source would have the copy make
// that file writable before it replaced the link.
bool timesOf(const std::string& path, plat::FileTimes& times) {
  plat::PathInfo pi;
  if (plat::fs().info(path, pi, /*noFollow=*/true) != plat::kErrNone || !pi.exists || pi.isLink) return false;
  return plat::canRead(path) && plat::getFileTimes(path, times);
}

}  // namespace

bool Fnc_CompareFileTime(const std::string& first, const std::string& second, std::int16_t kind,
                         std::int32_t& result) {
  plat::FileTimes a, b;
  if (!timesOf(first, a) || !timesOf(second, b)) return false;
  std::int64_t x = 0, y = 0;
  switch (kind) {
    case 0: x = a.creationNs, y = b.creationNs; break;
    case 1: x = a.accessNs, y = b.accessNs; break;
    case 2: x = a.writeNs, y = b.writeNs; break;
    default: return true;
  }
  result = x < y ? -1 : x > y ? 1 : 0;
  return true;
}

bool Fnc_NewExeChkAndCopy(const std::string& program) {
  const MenuSettings& s = menuSettings();
  std::string updateDir = trimBlanks(s.NewProgramDir);
  if (trimBlanks(program).empty() || updateDir.empty()) return false;
  if (updateDir.back() != '/') updateDir += '/';

  const std::size_t slash = program.find_last_of('/');
  const std::string localDir = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  const std::string fileName = slash == std::string::npos ? program : program.substr(slash + 1);
  std::string base = fileName;
  if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos) base.erase(dot);

  std::vector<std::string> names;
  if (!plat::listPlainFiles(updateDir, names)) return false;
  for (const std::string& name : names) {
    const bool wanted = s.NewProgramKind == 0 ? matchesBase(name, base) : sameIgnoringCase(name, fileName);
    if (!wanted) continue;
    const std::string source = updateDir + name;
    const std::string target = findIgnoringCase(localDir + name);
    if (exists(target)) {
      std::int32_t newer = 0;
      if (!Fnc_CompareFileTime(source, target, 2, newer) || newer != 1) continue;
      std::int32_t attributes = 0;
      Fnc_GetFileAttr(target, attributes);
      if (attributes != -1 && (attributes & kAttrReadOnly) && !Fnc_SetFileAttr(target, attributes & ~kAttrReadOnly))
        return false;
    } else if (s.NewProgramNotFileCopy) {
      continue;
    }
    if (!plat::replaceWithCopy(source, target)) return false;
  }
  return true;
}
