#pragma once
#include <map>
#include <string>

namespace testsupport {

// Every file of a data folder by name, with its bytes, but for the logs isUnreadJournalFile
// (temp_dir.h) leaves out: what a refused write must leave as it was.
std::map<std::string, std::string> dataFolderFiles(const std::string& folder);

}  // namespace testsupport
