#pragma once
// Random damage to a program folder and its data folder, for the tests that start the programs on
// them: random bytes as the management file, the per-PC file, a slip search table or its block
// directory, or DazuriZ3.INI; a file cut short; a folder where a file belongs. Each call applies one
// or two damages and says which.
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

inline std::string randomBytes(std::mt19937& rng, std::size_t maxLength) {
  std::string b(std::uniform_int_distribution<std::size_t>(0, maxLength)(rng), '\0');
  for (char& c : b) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
  return b;
}

// The program folder holds DazuriZ3.INI naming the data folder and Data2 with KANRI2.QVX.
inline std::string damageAtRandom(std::mt19937& rng, const std::string& prog, const std::string& data) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto overwrite = [&](const std::string& path, std::size_t off, const std::string& bytes) {
    std::string all = readFileBytes(path);
    if (all.size() < off + bytes.size()) all.resize(off + bytes.size(), '\0');
    all.replace(off, bytes.size(), bytes);
    writeFileBytes(path, all);
  };
  const std::string kanri = data + "/KANRI.QVX";
  const std::string table = "DHEADS" + std::to_string(1 + pick(5));
  std::string what;
  for (int n = 1 + pick(2); n > 0; --n) {
    switch (pick(10)) {
      case 0:
        writeFileBytes(kanri, randomBytes(rng, 12000));
        what += "random KANRI.QVX; ";
        break;
      case 1: {
        const int rec = 1 + pick(37);
        overwrite(kanri, static_cast<std::size_t>(rec - 1) * 256, randomBytes(rng, 256));
        what += "random bytes in KANRI record " + std::to_string(rec) + "; ";
        break;
      }
      case 2: {
        std::string all = readFileBytes(kanri);
        all.resize(std::uniform_int_distribution<std::size_t>(0, all.size())(rng));
        writeFileBytes(kanri, all);
        what += "KANRI.QVX cut to " + std::to_string(all.size()) + " bytes; ";
        break;
      }
      case 3:
        writeFileBytes(prog + "/Data2/KANRI2.QVX", randomBytes(rng, 3000));
        what += "random KANRI2.QVX; ";
        break;
      case 4:
        overwrite(data + "/" + table + ".QVX", static_cast<std::size_t>(pick(4)) * 256, randomBytes(rng, 1200));
        what += "random bytes in " + table + ".QVX; ";
        break;
      case 5:
        writeFileBytes(data + "/" + table + "S.QVX", randomBytes(rng, 600));
        what += "random " + table + "S.QVX; ";
        break;
      case 6: {
        // The table's block and region counters in KANRI records 32 to 36.
        const int rec = 32 + pick(5);
        overwrite(kanri, static_cast<std::size_t>(rec - 1) * 256 + 60, randomBytes(rng, 8));
        what += "random counters in KANRI record " + std::to_string(rec) + "; ";
        break;
      }
      case 7: {
        const std::string paths[] = {kanri, prog + "/Data2/KANRI2.QVX", data + "/DHEAD.QVX", data + "/" + table + ".QVX",
                                     data + "/SCHECK.QVX"};
        const std::string& p = paths[pick(5)];
        std::filesystem::remove_all(p);
        std::filesystem::create_directory(p);
        what += "a folder as " + p.substr(p.find_last_of('/') + 1) + "; ";
        break;
      }
      case 8:
        writeFileBytes(prog + "/DazuriZ3.INI", randomBytes(rng, 200));
        what += "random DazuriZ3.INI; ";
        break;
      default: {
        // Relative, without '/' or '.', so that it names a folder inside the program folder only.
        std::string name = randomBytes(rng, 30);
        for (char& c : name)
          if (c == '/' || c == '.' || c == '\r' || c == '\n') c = '_';
        writeFileBytes(prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=x" + name + "\r\n");
        what += "random FOLDER; ";
        break;
      }
    }
  }
  return what;
}

}  // namespace testsupport
