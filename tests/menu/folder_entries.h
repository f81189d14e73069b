#pragma once
// The names in a folder, hidden ones included, sorted: what a test expects a folder to hold.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
