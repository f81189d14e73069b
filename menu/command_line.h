#pragma once
// A menu item's command line cut into the program and its arguments by the Windows command-line
// rule, so that it can be started directly, never through a shell: blanks and tabs separate
// words; double quotes group (a quote is kept only as \" or as "" inside quotes); backslashes are
// literal unless they stand before a quote, where each pair gives one. The program (the first
// word) ends at its closing quote, or at the first blank when it is not quoted, and keeps its
// backslashes.
#include <string>
#include <vector>

std::vector<std::string> splitCommandLine(const std::string& commandLine);
