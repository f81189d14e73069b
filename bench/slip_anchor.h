#pragma once
// The stored slips of the slip save benchmarks and their SQLite anchor: slip i has own number i,
// 伝票番号 i in 11 digits, order date 2000-01-01 + i / 50 days, delivery date three days later,
// customer i mod 200 + 1 billed on the order date. The anchor holds them as a header table and a
// line table with five indexes on the header (the five search tables' keys), and saves a slip as
// one transaction: the header and 9 lines.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

constexpr int kSlipCustomers = 200;
constexpr int kSlipsPerDay = 50;

inline std::string dateText(int dayFrom2000) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2000} / January / 1} + days{dayFrom2000}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return buf;
}

inline std::string digits(long long v, int width) {
  std::string s = std::to_string(v);
  return std::string(static_cast<std::size_t>(std::max<int>(0, width - static_cast<int>(s.size()))), '0') + s;
}

struct StoredSlip {
  std::int32_t rec;
  std::string order, delivery, billing, aite;
  int customer;
};

inline StoredSlip storedSlip(std::int32_t i) {
  StoredSlip s;
  s.rec = i;
  s.order = dateText((i - 1) / kSlipsPerDay);
  s.delivery = dateText((i - 1) / kSlipsPerDay + 3);
  s.billing = s.order;
  s.aite = digits(i, 11);
  s.customer = (i - 1) % kSlipCustomers + 1;
  return s;
}

// A database file of n stored slips (made with journal and syncing off) and the saves made on it.
// headBytes and lineBytes: the lengths of a stored header and line.
class SqliteSlips {
 public:
  SqliteSlips(const std::filesystem::path& file, std::int32_t n, int headBytes, int lineBytes)
      : headBody_(static_cast<std::size_t>(headBytes), 'h'), lineBody_(static_cast<std::size_t>(lineBytes), 'l'),
        next_(n + 1) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) std::abort();
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
         "CREATE TABLE head(rec INTEGER PRIMARY KEY, own_no INTEGER, aite TEXT, order_date TEXT,"
         " delivery TEXT, customer TEXT, billing TEXT, line_date TEXT, body BLOB);"
         "CREATE TABLE line(rec INTEGER PRIMARY KEY, head INTEGER, line_no INTEGER, body BLOB);"
         "CREATE INDEX head1 ON head(own_no); CREATE INDEX head2 ON head(aite);"
         "CREATE INDEX head3 ON head(order_date); CREATE INDEX head4 ON head(delivery);"
         "CREATE INDEX head5 ON head(customer, billing, line_date);");
    exec("BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO head VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
    for (std::int32_t i = 1; i <= n; ++i) {
      const StoredSlip s = storedSlip(i);
      const std::string customer = digits(s.customer, 10);
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_int(ins, 2, i);
      sqlite3_bind_text(ins, 3, s.aite.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, s.order.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 5, s.delivery.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 6, customer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 7, s.billing.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 8, s.order.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(ins, 9, headBody_.data(), static_cast<int>(headBody_.size()), SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec("COMMIT");
    sqlite3_prepare_v2(db_, "INSERT INTO head VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &head_, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO line VALUES(NULL, ?, ?, ?)", -1, &line_, nullptr);
  }
  ~SqliteSlips() {
    sqlite3_finalize(head_);
    sqlite3_finalize(line_);
    sqlite3_close(db_);
  }
  SqliteSlips(const SqliteSlips&) = delete;
  SqliteSlips& operator=(const SqliteSlips&) = delete;

  // The durability of the saves that follow: SQLite's write-ahead log flushed at every commit
  // (journal_mode=WAL, synchronous=FULL: the peer of our log), its log kept with syncing off, or
  // journal and syncing off.
  enum class Mode { Durable, JournalNoSync, NoJournalNoSync };
  void use(Mode mode) {
    exec(mode == Mode::Durable         ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
         : mode == Mode::JournalNoSync ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                                       : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  }

  // The next slip saved: its own number follows the stored ones; ordered on the day given.
  bool save(int day, int customerNo) {
    StoredSlip s = storedSlip(next_);
    s.order = s.billing = dateText(day);
    s.delivery = dateText(day + 3);
    const std::string customer = digits(customerNo, 10);
    exec("BEGIN");
    bool ok = true;
    sqlite3_bind_int(head_, 1, next_++);
    sqlite3_bind_text(head_, 2, s.aite.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head_, 3, s.order.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head_, 4, s.delivery.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head_, 5, customer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head_, 6, s.billing.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head_, 7, s.order.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(head_, 8, headBody_.data(), static_cast<int>(headBody_.size()), SQLITE_STATIC);
    ok = sqlite3_step(head_) == SQLITE_DONE && ok;
    sqlite3_reset(head_);
    const sqlite3_int64 headRec = sqlite3_last_insert_rowid(db_);
    for (int k = 1; k <= 9; ++k) {
      sqlite3_bind_int64(line_, 1, headRec);
      sqlite3_bind_int(line_, 2, k);
      sqlite3_bind_blob(line_, 3, lineBody_.data(), static_cast<int>(lineBody_.size()), SQLITE_STATIC);
      ok = sqlite3_step(line_) == SQLITE_DONE && ok;
      sqlite3_reset(line_);
    }
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  }
  // The number of saves made so far.
  std::int32_t saved(std::int32_t n) const { return next_ - n - 1; }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* head_ = nullptr;
  sqlite3_stmt* line_ = nullptr;
  std::string headBody_, lineBody_;
  std::int32_t next_;
};

}  // namespace bench
