#pragma once
// The searches and lookup lists the slip form uses, in the one way it calls each: an exact key,
// at most one hit, the first hit's record number.
#include <cstdint>
#include <optional>
#include <string>

class QWidget;

// The record of the customer, product or live slip whose key equals the text exactly; 0 when
// there is none; nullopt when the search failed (files locked beyond the retries, damaged).
std::optional<std::int32_t> findTokuisaki(const std::string& tokuisakiNo);
std::optional<std::int32_t> findSyouhin(const std::string& syouhinNo);
std::optional<std::int32_t> findLiveDenpyo(const std::string& denpyoNo);
// The first (or last) live slip in own-number order, 0 when there is none.
std::optional<std::int32_t> firstLastDenpyo(bool first);

// The lookup lists, shown modally over owner: the chosen record, 0 when none was chosen.
std::int32_t chooseTokuisaki(QWidget* owner);
std::int32_t chooseSyouhin(QWidget* owner);
std::int32_t chooseDenpyo(QWidget* owner);
