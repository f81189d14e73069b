#pragma once
// Putting a set of files into place together: copies already written (and flushed) under
// temporary names beside their targets are renamed over them as one step that a stopped program
// cannot leave half done. Before the first rename the list of renames is put into the folder
// (written whole under another name, flushed and renamed into place); it goes once the last rename
// is on the disk. Whoever next reads or writes the set calls finishSetRenames() first, which
// completes the renames a stopped program left and removes the list, so the set is then either all
// as it was (no list yet) or all new.
//
// The list lies in a folder every clerk may write, and is read by every program at its start: it
// is data, never an instruction. It names files by their base names in its own folder, and only a
// pair of one of the set's own files and its temporary (<name>.tmp) is renamed. A list naming
// anything else (a '/', '..', an unknown name, a path into another folder) is damaged: it is set
// aside as RENAMES.PENDING.bad and nothing it names is touched.
#include <string>
#include <vector>

namespace plat {

// The temporary a target's copy is written to before it is renamed over the target.
std::string setRenameTemporary(const std::string& target);
// Where a replaced target is kept (keepReplaced) until the next set put into place replaces it.
std::string setRenameKept(const std::string& target);

// Renames setRenameTemporary(t) over t for every target, all lying in `folder`; with keepReplaced
// each target there is first renamed to setRenameKept(t), so that the files replaced can be had
// back. False when a step failed: before the list was in place nothing changed (the temporaries
// are removed); after it, the renames left are completed by the next finishSetRenames().
bool renameSetIntoPlace(const std::string& folder, const std::vector<std::string>& targets, bool keepReplaced = false);

enum class SetRenames {
  Done,     // no list is left: none was there, or its renames are completed
  Left,     // the list stays: its writer is still at work, or a step failed
  Damaged,  // the list named what is not the set's: set aside, nothing renamed
};

// Completes a set's renames that a stopped program left in `folder`, accepting only the base names
// in ownNames as targets.
SetRenames finishSetRenames(const std::string& folder, const std::vector<std::string>& ownNames);

// The files of a set as they read once the renames a stopped program left in `folder` are completed,
// without renaming anything: for a folder whose list finishSetRenames could not complete since the
// folder cannot be written (a disc). Every path of `paths` (in `folder`) that the list has still to
// put into place becomes its temporary, which holds the new file whole (the list goes in place only
// once every temporary is written and flushed); the others stay. False, paths unchanged, where the
// list cannot be read or is damaged (it names what is not the set's); true, unchanged, where there
// is none.
bool asRenamed(const std::string& folder, const std::vector<std::string>& ownNames, std::vector<std::string>& paths);

}  // namespace plat
