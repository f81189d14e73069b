/*
 * Works out the launcher's name, and from it and the user's name the INI files that fill one
 * shared settings object. Fnc_GetMenuInfo resets that object first, so a number that does not
 * convert leaves its default. The launcher's file is read twice, before and after the user's. A
 * name set with setLauncherName counts only if it is set before that call.
 */
#include "menu/menu_settings.h"

#include "menu/ini_text.h"
#include "menu/launcher_helpers.h"
#include "platform/core/progdir.h"

namespace {

// Empty means no name was set, so setting an empty name brings back the executable's.
std::string& nameOverride() {
  static std::string n;
  return n;
}

// A file of the program folder, found as Windows finds it, without regard to case.
std::string programFile(const std::string& name) {
  std::string path;
  Fnc_MakeFilePath(plat::programDir(), name, path);
  return findIgnoringCase(path);
}

std::string readValue(const std::string& ini, const char* key) {
  std::string value;
  Fnc_GetIniValue(ini, "Menu", key, value);
  return trimBlanks(value);
}

}  // namespace

MenuSettings& menuSettings() {
  static MenuSettings s;
  return s;
}

// Only the last extension goes: /opt/suite/Menu.v2.bin gives Menu.v2, and a name like .menu stays
// whole.
std::string launcherName() {
  if (!nameOverride().empty()) return nameOverride();
  const std::string exe = plat::executablePath();
  const std::size_t slash = exe.find_last_of('/');
  std::string base = slash == std::string::npos ? exe : exe.substr(slash + 1);
  // The program's name without its extension, where it has one.
  if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

void setLauncherName(const std::string& name) { nameOverride() = name; }

std::string menuInfoPath() {
  std::string path;
  Fnc_MakeFilePath(plat::programDir(), "MenuInfo.DAT", path);
  return findIgnoringCase(path);
}

void Fnc_GetMenuInfo() {
  MenuSettings& s = menuSettings();
  s = MenuSettings{};
  const std::string menuIni = programFile(launcherName() + ".INI");
  std::string ini;
  Fnc_ReadIniText(menuIni, ini);
  // The value is the front part of a file name: /MAIN with the suffix 2 leads to MAIN2.DAT.
  if (std::string v = readValue(ini, "StartMenu"); !v.empty()) {
    if (v.front() == '/') v.erase(0, 1);
    s.StartMenu = v;
  }
  if (std::string v = readValue(ini, "ExitMSG"); Fnc_IsNumericType(v, "INTEGER"))
    s.ExitMSG = static_cast<std::int16_t>(numberOf(v));
  if (std::string v = readValue(ini, "MainSubChangeType"); Fnc_IsNumericType(v, "INTEGER"))
    s.MainSubChangeType = static_cast<std::int16_t>(numberOf(v));
  Fnc_ClearIniText(ini);

  std::string user;
  if (Fnc_GetUserName(user)) {
    std::string userIni;
    Fnc_ReadIniText(programFile(user + ".INI"), userIni);
    if (std::string g = readValue(userIni, "Group"); !g.empty()) s.Group = g;
    Fnc_ClearIniText(userIni);
  }

  Fnc_ReadIniText(menuIni, ini);
  s.NewProgramDir = readValue(ini, "NewProgramDir");
  if (std::string v = readValue(ini, "NewProgramKind"); !v.empty()) {
    // A number beyond the 16-bit range ends the reading, as the conversion fails there.
    if (!Fnc_IsNumericType(v, "INTEGER")) {
      // 40000 stops here, leaving the kind at 0 and the copy flag false, while abc only leaves the
      // kind at 0 and reading goes on.
      if (Fnc_IsNumericType(v, "DOUBLE")) return;
    } else {
      s.NewProgramKind = static_cast<std::int16_t>(numberOf(v));
    }
  }
  // Only these two spellings count as true; 1 does not, unlike the flags of a menu file.
  const std::string copy = upperAscii(readValue(ini, "NewProgramNotFileCopy"));
  s.NewProgramNotFileCopy = copy == "TRUE" || copy == "-1";
  Fnc_ClearIniText(ini);
}
