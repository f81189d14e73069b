#pragma once
// Putting a set of files into place together: copies already written (and flushed) under
// temporary names beside their targets are renamed over them as one step that a stopped program
// cannot leave half done. Before the first rename the list of renames is put into the folder
// (written whole under another name, flushed and renamed into place); it goes once the last rename
// is on the disk. Whoever next reads or writes the set calls finishSetRenames() first, which
// completes the renames a stopped program left and removes the list, so the set is then either all
// as it was (no list yet) or all new.
#include <string>
#include <utility>
#include <vector>

namespace plat {

// {temporary, target} pairs; the list lives in `folder` (that of the targets). False when a step
// failed: before the list was in place nothing changed (the temporaries are removed); after it,
// the renames left are completed by the next finishSetRenames().
bool renameSetIntoPlace(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& renames);

// Completes a set's renames that a stopped program left in `folder`; a list whose writer is still
// at work is left to it. True when no list is left.
bool finishSetRenames(const std::string& folder);

}  // namespace plat
