#include "slip_entry/core/slip_journal.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"

namespace slipjournal {

std::string journalPath() { return slipJournalSet().journalPath; }

journal::DataSet dataSet() { return slipJournalSet(); }

void note(RecordPlan& j, int slot, std::int64_t rec, std::string after) {
  j.writes.push_back(RecordWrite{slot, rec, std::move(after)});
}

unsigned char* noteRoom(RecordPlan& j, int slot, std::int64_t rec, std::size_t size) {
  std::string room;
  if (!j.spare.empty()) {
    room = std::move(j.spare.back());
    j.spare.pop_back();
  }
  room.resize(size);
  j.writes.push_back(RecordWrite{slot, rec, std::move(room)});
  return reinterpret_cast<unsigned char*>(j.writes.back().after.data());
}

void clear(RecordPlan& j) {
  j.lengths.clear();
  // Last first, so that the next plan noting the same records in the same order gets back the
  // room each had.
  for (auto w = j.writes.rbegin(); w != j.writes.rend(); ++w) j.spare.push_back(std::move(w->after));
  j.writes.clear();
}

bool noteLength(RecordPlan& j, int slot) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  std::int64_t bytes = f ? f->size() : -1;
  if (bytes < 0) return false;
  j.lengths.push_back({slot, bytes});
  return true;
}

namespace {

// What apply knows of a file it writes.
struct Grown {
  std::int64_t bytes = -1;  // its length as the writes leave it: noted in the journal, or asked once
  std::int64_t whole = 0;   // records known to be whole
};

}  // namespace

bool readTested(int slot, std::int64_t rec, void* buf, std::size_t len, RetryRule& rule, Tested& out) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f) return false;
  out.slot = slot;
  if (rule.run([&] { return f->window(rec, len, out.window); }) != 0) return false;
  return rule.run([&] { return out.window.read(rec, buf, len); }) == 0;
}

bool apply(const RecordPlan& j, RetryRule& rule, const std::vector<Tested>& tested) {
  // Per file, the records known to be whole: all but a last one that may be short, then every
  // record written. Only a record past them needs the file grown with blank records first.
  // A save writes four files: a short list, and the buffers kept from save to save.
  thread_local std::vector<std::pair<int, Grown>> files;
  thread_local std::string run;
  files.clear();
  for (std::size_t i = 0; i < j.writes.size();) {
    const RecordWrite& w = j.writes[i];
    plat::RecordFile* f = fileOf(Gbl_FileNo[w.slot]);
    if (!f) return false;
    const std::int64_t recLen = f->isRecordMode() ? f->recordLength() : 0;
    auto it = std::find_if(files.begin(), files.end(), [&](const auto& e) { return e.first == w.slot; });
    if (it == files.end()) {
      Grown g;
      // The length noted under the lock is the length now: nothing but the journal has been
      // written since.
      auto noted = std::find_if(j.lengths.begin(), j.lengths.end(), [&](const FileLength& l) { return l.slot == w.slot; });
      if (noted != j.lengths.end()) {
        g.bytes = noted->bytes;
      } else if (w.slot == SLOT_KANRI || w.slot == SLOT_KANRI2) {
        g.whole = std::numeric_limits<std::int64_t>::max() / 2;  // never padded: its length is not needed
      } else if (recLen > 0 && (g.bytes = f->size()) < 0) {
        return false;
      }
      if (recLen > 0 && g.bytes >= 0) g.whole = std::max<std::int64_t>(0, (g.bytes + recLen - 1) / recLen - 1);
      files.emplace_back(w.slot, g);
      it = files.end() - 1;
    }
    Grown& g = it->second;
    if (recLen > 0 && w.rec > g.whole + 1) {
      // The padding's own test, answered from the length known here: a last record that fills a
      // tenth of its slot counts. Only a real gap asks the padding (and the file) again.
      const std::int64_t have = g.bytes <= 0 ? 0 : (g.bytes * 10 + 9 * recLen) / (10 * recLen);
      if (have < w.rec - 1) {
        if (!Fnc_PadRandomFile(w.slot, w.rec)) return false;
        if ((g.bytes = f->size()) < 0) return false;
      }
    }
    // Records that follow one another past the end of the file go out in one write, the bytes
    // between them (past the end, so zeros either way) written as zeros.
    std::size_t k = i + 1;
    std::int64_t end = recLen > 0 ? (w.rec - 1) * recLen + static_cast<std::int64_t>(w.after.size()) : 0;
    if (recLen > 0 && g.bytes >= 0 && end >= g.bytes) {
      while (k < j.writes.size() && j.writes[k].slot == w.slot && j.writes[k].rec == j.writes[k - 1].rec + 1 &&
             j.writes[k].after.size() <= static_cast<std::size_t>(recLen) && end >= g.bytes &&
             end <= (j.writes[k].rec - 1) * recLen) {
        end = (j.writes[k].rec - 1) * recLen + static_cast<std::int64_t>(j.writes[k].after.size());
        ++k;
      }
    }
    bool written = false;
    if (k > i + 1) {
      const std::int64_t from = (w.rec - 1) * recLen;
      run.assign(static_cast<std::size_t>(end - from), '\0');
      for (std::size_t m = i; m < k; ++m)
        run.replace(static_cast<std::size_t>((j.writes[m].rec - 1) * recLen - from), j.writes[m].after.size(),
                    j.writes[m].after);
      // Tried once as one write; a lock met anywhere in it sends the records out one by one under
      // the retry rule, as they would go on their own.
      const int rc = f->write(w.rec, run.data(), run.size());
      if (rc != plat::kErrNone && rc != plat::kErrLocked) return false;
      written = rc == plat::kErrNone;
    }
    for (std::size_t m = i; m < k && !written; ++m) {
      const RecordWrite& one = j.writes[m];
      auto read = std::find_if(tested.begin(), tested.end(), [&](const Tested& t) {
        return t.slot == one.slot && t.window.covers(one.rec, one.after.size());
      });
      if (read != tested.end()) {
        const plat::RecordFile::WritePiece piece{one.rec, one.after.data(), one.after.size()};
        if (rule.run([&] { return f->writeBatch({&piece, 1}, {&read->window, 1}); }) != 0) return false;
      } else if (rule.put(Gbl_FileNo[one.slot], one.rec, one.after.data(), one.after.size()) != 0) {
        return false;
      }
    }
    for (std::size_t m = i; m < k; ++m) {
      g.whole = std::max(g.whole, j.writes[m].rec);
      if (recLen > 0 && g.bytes >= 0)
        g.bytes = std::max(g.bytes, (j.writes[m].rec - 1) * recLen + static_cast<std::int64_t>(j.writes[m].after.size()));
    }
    i = k;
  }
  return true;
}

}  // namespace slipjournal
