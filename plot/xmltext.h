// Text from the log made fit for an XML document: valid UTF-8 without the
// characters XML forbids, special characters escaped, long text shortened.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quib::plot {

// Every byte that isn't part of valid UTF-8, and every control character XML
// 1.0 doesn't allow, becomes U+FFFD.
std::string cleanutf8(std::string_view s);

// & < > " ' as entities; the rest unchanged.
std::string xmlescape(std::string_view s);

// At most maxchars characters of clean UTF-8; a shortened text ends in "...".
std::string clip(std::string_view clean, std::size_t maxchars);

// Text of the log as a chart writes it, whole or at most maxchars long.
std::string svgtext(std::string_view raw);
std::string svgtext(std::string_view raw, std::size_t maxchars);

// A coordinate or a size as the charts write it: one decimal.
std::string svgnum(double v);

}  // namespace quib::plot
