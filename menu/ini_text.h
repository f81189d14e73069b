#pragma once
// The launcher's INI reader: the file is read once into one text of trimmed lines, then values are
// looked up in it by section and key as often as needed. Section and key names match without
// regard to case; the first matching line of the first matching section counts; a key's "=" must
// stand on the key's own line.
#include <string>
#include <string_view>

// The file's lines, each trimmed of blanks and followed by CR LF, empty lines left out. False, and
// an empty text, for an empty path, a missing or hidden file or a failed open; false after a failed
// read, with the lines read so far.
bool Fnc_ReadIniText(std::string_view path, std::string& iniText);
// The value of the key in the section, trimmed; empty when the section, the key or its "=" is
// absent. True but for a run-time failure.
bool Fnc_GetIniValue(std::string_view iniText, std::string_view section, std::string_view key, std::string& value);
// Empties the text; always false.
bool Fnc_ClearIniText(std::string& iniText);
