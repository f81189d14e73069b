#pragma once
// Named paper sizes the print pages accept. B sizes are the JIS ones, as Japanese offices use them.
#include <optional>
#include <string_view>

namespace plat::paper {

struct Inches {
  double width = 0;
  double height = 0;
};

// The size of a named paper (case-insensitive: "A4", "b5", "Letter"); nullopt when unknown.
std::optional<Inches> named(std::string_view name);

}  // namespace plat::paper
