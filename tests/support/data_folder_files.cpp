/*
 * Takes a snapshot of a folder's top level, file name to bytes, so that a test can compare the
 * maps from before and after.
 */
#include "tests/support/data_folder_files.h"

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace testsupport {

std::map<std::string, std::string> dataFolderFiles(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (!isUnreadJournalFile(e.path().string())) all[e.path().filename().string()] = readFileBytes(e.path().string());
  return all;
}

}  // namespace testsupport
