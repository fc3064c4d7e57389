// UTF-8 cleaning, XML escaping and clipping of text taken from the log.
#include "plot/xmltext.h"

#include <cstdio>

namespace quib::plot {

namespace {

const std::string_view replacement = "\xEF\xBF\xBD";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t sequence(std::string_view s) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = at(0);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n || at(1) < lo || at(1) > hi) return 0;
    for (std::size_t i = 2; i < n; i++)
        if (!continuation(at(i))) return 0;
    return n;
}

bool allowed(std::string_view seq) {
    auto c = static_cast<unsigned char>(seq[0]);
    if (seq.size() == 1) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    return seq != "\xEF\xBF\xBE" && seq != "\xEF\xBF\xBF";  // U+FFFE, U+FFFF
}

}  // namespace

std::string cleanutf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        std::size_t n = sequence(s);
        if (n && allowed(s.substr(0, n))) {
            out.append(s.substr(0, n));
        } else {
            out.append(replacement);
            n = n ? n : 1;
        }
        s.remove_prefix(n);
    }
    return out;
}

std::string xmlescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string clip(std::string_view clean, std::size_t maxchars) {
    const std::size_t keep = maxchars > 3 ? maxchars - 3 : 0;
    std::size_t chars = 0, cut = clean.size();  // cut: where character number keep starts
    for (std::size_t i = 0; i < clean.size(); i++) {
        if (continuation(static_cast<unsigned char>(clean[i]))) continue;
        if (chars == keep) cut = i;
        chars++;
    }
    if (chars <= maxchars) return std::string(clean);
    return std::string(clean.substr(0, cut)) + "...";
}

std::string svgtext(std::string_view raw) { return xmlescape(cleanutf8(raw)); }

std::string svgtext(std::string_view raw, std::size_t maxchars) {
    return xmlescape(clip(cleanutf8(raw), maxchars));
}

std::string svgnum(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

}  // namespace quib::plot
