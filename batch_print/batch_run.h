#pragma once
// The batch print run: every slip of a key range, type 1 forms first and type 2 second, each type
// after a confirmation that its forms are loaded, each printed slip marked printed. The window
// (or a test) supplies the confirmation and the display through the hooks; messages go through
// the message-box door.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Counts of the slips of the list by header Flag(2): [0] type 1, [1] type 2, [2] other. False when
// a header cannot be read (counts then unchanged).
bool Fnc_CountDenpyoType(const std::vector<std::int32_t>& recNos, std::array<std::int32_t, 3>& counts);

inline constexpr const char* kSlipTypeName[2] = {"ターンアラウンド1型", "ターンアラウンド2型"};

struct BatchRequest {
  int table = 2;  // slip search table (search item row)
  std::string lower, upper;
  int issueFilter = 0;  // 0 new issue, 1 reissue, 2 all
  int types = 0;        // 0 all, 1 type 1 only, 2 type 2 only
};

struct BatchDisplay {
  // The confirmation before a type: 1 OK, 2 cancel (also the close box).
  std::function<int(const std::string& typeName, const std::string& text)> confirm;
  std::function<void(bool idle)> setControlEnabled;
  std::function<void(int value, int max)> progress;
  std::function<void(const std::string& text)> status;
  // Lets the window handle pending events once before each slip; true when a stop was asked.
  std::function<bool()> stopRequested;
  // True once the clerk has chosen to end the program during the run: it ends with the run, so
  // no further type's forms are asked for and no closing message is shown.
  std::function<bool()> quitting;
};

// The run. Returns when it is over (finished, stopped, failed or nothing to print).
void Fnc_RunBatchPrint(const BatchRequest& request, const BatchDisplay& display);
