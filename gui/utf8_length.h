#pragma once
// Length of a UTF-8 text in UTF-16 units (QString::size) without building
// the string: windows measure every stored line for their scroll range.
namespace quenlor::gui {

inline int utf16Length(const char* text) {
    int n = 0;
    for (auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if ((*p & 0xC0) != 0x80) ++n;  // one unit per sequence start
        if (*p >= 0xF0 && *p <= 0xF4) ++n;  // and a second for a surrogate pair
    }
    return n;
}

}  // namespace quenlor::gui
