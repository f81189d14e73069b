/*
 * Looks up a paper name, ignoring case, in a fixed table of upright sizes in millimetres and
 * returns the size in inches, or nothing for an unknown name.
 */
#include "platform/print/paper_sizes.h"

#include <algorithm>
#include <cctype>

namespace plat::paper {

std::optional<Inches> named(std::string_view name) {
  struct Entry {
    const char* name;
    double wMm, hMm;
  };
  static constexpr Entry kSizes[] = {
      {"A3", 297, 420},     {"A4", 210, 297},     {"A5", 148, 210},
      {"B4", 257, 364},     {"B5", 182, 257},     {"Letter", 215.9, 279.4},
      {"Legal", 215.9, 355.6},
  };
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  // An inch is 25.4 mm, so "a4" gives 210 / 25.4 = 8.27 by 297 / 25.4 = 11.69.
  for (const auto& e : kSizes)
    if (same(name, e.name)) return Inches{e.wMm / 25.4, e.hMm / 25.4};
  return std::nullopt;
}

}  // namespace plat::paper
