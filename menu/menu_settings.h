#pragma once
// The launcher's settings: <program name>.INI and <user name>.INI in the program folder, section
// Menu, read once at start-up; and MenuInfo.DAT, the caption of the running launcher's window,
// through which a second start finds the first.
#include <cstdint>
#include <string>

struct MenuSettings {
  std::string StartMenu = "MENU";
  std::int16_t ExitMSG = 0;
  std::int16_t MainSubChangeType = 0;
  std::string Group = "C";
  std::string NewProgramDir;
  std::int16_t NewProgramKind = 0;
  bool NewProgramNotFileCopy = false;
};

// The settings in force (Mdl2_MenuInfo's variables).
MenuSettings& menuSettings();

// The launcher's own name, which names its INI file: the executable's name unless set (tests).
std::string launcherName();
void setLauncherName(const std::string& name);

// Fills menuSettings() from the INI files; missing files and keys give the defaults.
void Fnc_GetMenuInfo();

// MenuInfo.DAT in the program folder.
std::string menuInfoPath();
