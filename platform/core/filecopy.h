#pragma once
// Listing a folder's plain files and replacing a file by a copy of another, for the launcher's
// update copy. The copy is written under a temporary name beside the target and renamed over it,
// so a failed copy leaves the old file whole and a program running from the target keeps its own
// image.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Names of the ordinary files of a folder: no folders, no links, no hidden files (names beginning
// with "."), in the order the folder listing gives them. False when the folder cannot be read.
bool listPlainFiles(const std::string& folder, std::vector<std::string>& names);

// Copies source over target: the bytes and the access and write times of the source, which is not
// read through a link; the permission bits of the target it replaces (without its set-id bits), or
// of the source for a file new to the folder. False, with the target as it was and no temporary left,
// when any step fails or the source changed while it was read. The copy is written under
// temporaryBeside's name; what stopped copies left there goes first (removeStrandedTemporaries).
bool replaceWithCopy(const std::string& source, const std::string& target);

// Tests: a hook asked before each step of replaceWithCopy ("create", "write", "sync", "times",
// "rename"); answering true fails that step as the system would. Empty removes it.
using CopyFaultHook = std::function<bool(std::string_view step)>;
void setCopyFaultHook(CopyFaultHook hook);

}  // namespace plat
