// The suite's first start (scripts/run.sh): registers the folder Data under the program folder as
// the data folder when no management file is registered yet, so that Quorlane opens on it and
// Tarnwick starts on it without further steps. Later starts leave everything as it is.
//
//   first_start <program folder>
#include <cstdio>
#include <cstdlib>

#include "common/foundation/kanri_file.h"
#include "platform/core/progdir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: first_start <program folder>\n");
    return 2;
  }
  ::setenv(plat::kProgramDirEnv, argv[1], 1);
  switch (registerDefaultDataFolder()) {
    case FirstStart::Registered:
      std::printf("first start: registered the data folder %s/Data\n", argv[1]);
      return 0;
    case FirstStart::AlreadyRegistered:
    case FirstStart::OtherFolderNamed: return 0;
    case FirstStart::Failed: break;
  }
  std::fprintf(stderr, "first start: the data folder %s/Data could not be registered\n", argv[1]);
  return 1;
}
