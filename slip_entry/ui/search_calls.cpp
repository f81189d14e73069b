/*
 * Reduces the index searches and lookup dialogs to a plain record number for the slip form. The
 * find functions keep a failed search apart from one without a hit, and read the first hit only
 * when the count is above zero. The dialogs answer through shared globals, which choose reads
 * after showModal returns.
 */
#include "slip_entry/ui/search_calls.h"

#include "common/index/search.h"
#include "common/index/ui/help_dialogs.h"

std::optional<std::int32_t> findTokuisaki(const std::string& tokuisakiNo) {
  LedgerHits hits;
  std::int32_t count = 0;
  if (!Fnc_SearchTokuisaki(0, 1, 0, tokuisakiNo, hits, count)) return std::nullopt;
  return count > 0 ? hits.recNos[0] : 0;
}

std::optional<std::int32_t> findSyouhin(const std::string& syouhinNo) {
  LedgerHits hits;
  std::int32_t count = 0;
  if (!Fnc_SearchSyouhin(0, 1, 0, syouhinNo, hits, count)) return std::nullopt;
  return count > 0 ? hits.recNos[0] : 0;
}

std::optional<std::int32_t> findLiveDenpyo(const std::string& denpyoNo) {
  DenpyoHits hits;
  std::int32_t count = 0;
  if (!Fnc_SearchDenpyo(0, 1, 0, denpyoNo, hits, count, 1)) return std::nullopt;
  return count > 0 ? hits.recNos[0] : 0;
}

std::optional<std::int32_t> firstLastDenpyo(bool first) {
  std::int32_t recNo = 0;
  if (!Fnc_GetFirstLastDenpyo(first ? 1 : 0, recNo)) return std::nullopt;
  return recNo;
}

namespace {

template <class Dialog>
std::int32_t choose(QWidget* owner) {
  // Both globals are cleared first, because a choice left by an earlier dialog could otherwise
  // pass for this one's when nothing is selected.
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  Dialog dlg(owner);
  dlg.showModal();
  return Gbl_HelpSelected ? Gbl_HelpRecodeNo : 0;
}

}  // namespace

std::int32_t chooseTokuisaki(QWidget* owner) { return choose<SFrm_TokuisakiHELP>(owner); }
std::int32_t chooseSyouhin(QWidget* owner) { return choose<SFrm_SyouhinHELP>(owner); }
std::int32_t chooseDenpyo(QWidget* owner) { return choose<SFrm_DenpyoHELP>(owner); }
