#pragma once
// The update copy: before a program item starts, newer files of the program are copied from the
// update folder (NewProgramDir) into the program's folder.
#include <cstdint>
#include <string>

// Compares a time of two files (kind 0 creation, 1 last access, 2 last write): result -1 when the
// first is earlier, 0 equal, 1 later; another kind leaves result alone. False when either file
// cannot be read.
bool Fnc_CompareFileTime(const std::string& first, const std::string& second, std::int16_t kind,
                         std::int32_t& result);

// Refreshes the files of the program (its path, as a menu item starts it) from the update folder
// of the settings: with NewProgramKind 0 every file of the program's base name, with or without an
// extension, else the program file alone; names are taken literally and compared without regard
// to case. A file is copied when the program's folder lacks it (unless NewProgramNotFileCopy) or
// holds it with an earlier write time; the copy keeps the source's times and replaces the old
// file whole or not at all. A link, in either folder, is neither read nor replaced. False when
// there is nothing to do or a failure stopped it.
bool Fnc_NewExeChkAndCopy(const std::string& program);
