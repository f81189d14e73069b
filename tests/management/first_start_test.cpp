// The first start of scripts/run.sh, through the real first_start program: it registers the
// default data folder exactly as the main window's registration would, once, and leaves a folder
// the clerk named alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/ini.h"
#include "platform/core/progdir.h"
#include "tests/management/first_start_run.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

// The management file the main window's first registration writes for blank names and kind 0.
std::string registeredByTheMainWindow(const testsupport::TempDir& dir) {
  const std::string prog = dir.file("by-window");
  ::mkdir(prog.c_str(), 0777);
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  testsupport::MessageBoxRecorder boxes;
  boxes.fallback = plat::MsgResult::Yes;
  Gbl_DenpyoNoKind = 0;
  Gbl_DenpyoNoStart = 0;
  EXPECT_TRUE(Fnc_KanriWrite({"", "", ""}, prog + "/Data"));
  ::unsetenv(plat::kProgramDirEnv);
  return readFileBytes(prog + "/Data/KANRI.QVX");
}

class FirstStartTest : public ::testing::Test {
 protected:
  ~FirstStartTest() override {
    Fnc_CloseAllFiles();
    clearDataPaths();
    ::unsetenv(plat::kProgramDirEnv);
  }
  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = prog + "/Data";
  void SetUp() override { ::mkdir(prog.c_str(), 0777); }
};

}  // namespace

TEST_F(FirstStartTest, RegistersTheDefaultFolderAsTheMainWindowWouldAndTheSlipProgramOpensIt) {
  ASSERT_EQ(runFirstStart(prog), 0);
  const std::string kanri = readFileBytes(data + "/KANRI.QVX");
  ASSERT_FALSE(kanri.empty());
  EXPECT_EQ(kanri, registeredByTheMainWindow(dir));
  EXPECT_EQ(plat::ini::readString(prog + "/DazuriZ3.INI", "FILE", "FOLDER", ""), data);

  // What the slip program does when it starts: every file of the data folder opens.
  ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  EXPECT_TRUE(Fnc_SetDataPaths(true));
  EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles() && Fnc_OpenDenpyoFiles());
}

// The program folder named relative to where the first start runs ("build/bin" from the sources)
// is the same folder: its Data is registered there, by its absolute path, as every program reads it.
TEST_F(FirstStartTest, AProgramFolderNamedRelativeToTheStartingFolderIsRegisteredWhereItLies) {
  for (const char* named : {"prog", "./prog/", "prog/../prog"}) {
    SCOPED_TRACE(named);
    std::filesystem::remove_all(prog);
    ::mkdir(prog.c_str(), 0777);
    ASSERT_EQ(runFirstStart(named, dir.path()), 0);
    EXPECT_EQ(plat::ini::readString(prog + "/DazuriZ3.INI", "FILE", "FOLDER", ""), data);
    EXPECT_EQ(readFileBytes(data + "/KANRI.QVX"), registeredByTheMainWindow(dir));
    EXPECT_FALSE(std::filesystem::exists(prog + "/prog"));
  }
}

TEST_F(FirstStartTest, LaterStartsAndAFolderTheClerkNamedAreLeftAlone) {
  struct Case {
    const char* what;
    bool registeredBefore;     // a first start ran, then the clerk changed the management file
    const char* iniFolder;     // a DazuriZ3.INI naming this folder under the program folder, or none
  } cases[] = {
      {"a second start", true, nullptr},
      {"a folder typed but not registered yet", false, "Shop"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir caseDir;
    const std::string p = caseDir.file("prog");
    ::mkdir(p.c_str(), 0777);
    std::string before;
    if (c.registeredBefore) {
      ASSERT_EQ(runFirstStart(p), 0) << c.what;
      before = readFileBytes(p + "/Data/KANRI.QVX");
      before[0] = 'X';  // names the clerk registered since
      writeFileBytes(p + "/Data/KANRI.QVX", before);
    }
    if (c.iniFolder) writeFileBytes(p + "/DazuriZ3.INI", std::string("[FILE]\r\nFOLDER=") + p + "/" + c.iniFolder + "\r\n");
    const std::string ini = readFileBytes(p + "/DazuriZ3.INI");

    EXPECT_EQ(runFirstStart(p), 0) << c.what;
    EXPECT_EQ(readFileBytes(p + "/DazuriZ3.INI"), ini) << c.what;
    EXPECT_EQ(readFileBytes(p + "/Data/KANRI.QVX"), before) << c.what;  // "" where none was made
  }
}
