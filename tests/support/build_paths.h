#pragma once
// Where this build's own pieces lie, for the tests: the programs' folder, the screenshots, the
// helper programs and the scripts and files of the sources they read. They live in one generated
// object (build_paths.cpp in the build folder) rather than in every test object's compile flags,
// so that a clone at another path finds every other object in the compiler cache.
namespace buildpaths {
extern const char* const kProgramDir;         // build/bin, where every program and its files land
extern const char* const kScreenshotDir;      // build/screenshots
extern const char* const kFirstStart;         // the first-start tool the run command calls
extern const char* const kMenuShippedDir;     // the menu files shipped with the sources
extern const char* const kMenuArgRecorder;    // a program that writes down the arguments it got
extern const char* const kWexhollow;          // the one-form helper program
extern const char* const kXlsxReadbackScript; // reads a saved workbook back for the export tests
extern const char* const kPdfBackendScript;   // the print tests' PDF backend (private_cups.h)
extern const char* const kPasswdHomePreload;  // gives the input methods of a test their home (input_method_desktop.h)
}  // namespace buildpaths

#define SUITE_PROGRAM_BIN (::buildpaths::kProgramDir)
#define SCREENSHOT_DIR (::buildpaths::kScreenshotDir)
#define FIRST_START_EXE (::buildpaths::kFirstStart)
#define MENU_SHIPPED_DIR (::buildpaths::kMenuShippedDir)
#define MENU_TEST_RECORDER (::buildpaths::kMenuArgRecorder)
#define WEXHOLLOW_PROGRAM (::buildpaths::kWexhollow)
#define XLSX_READBACK_SCRIPT (::buildpaths::kXlsxReadbackScript)
