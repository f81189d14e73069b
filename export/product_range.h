#pragma once
// The products of a product export: all of them in product-number order, or those whose key in one
// of the four product search tables (0 number, 1 code 1, 2 code 2, 3 name) lies between two texts,
// both included, in that table's order. The product files must be open.
#include <cstdint>
#include <string>
#include <vector>

// kind -1 every product (the texts are not looked at), 0 to 3 the table's range. The GOODS record
// numbers go to recNos[0 .. count-1]. False when a read failed: the list is then not to be used.
bool Fnc_ListSyouhinRange(std::int16_t kind, const std::string& from, const std::string& to,
                          std::vector<std::int32_t>& recNos, std::int32_t& count);
