#pragma once
// Fields of the tab-separated tables the program writes (--removed,
// --manifest), in the text form that databases load.

#include <string>
#include <string_view>

namespace cifsplit {

// `text` with tab, CR, LF and backslash written \t, \r, \n and \\.
inline void append_tsv_field(std::string& to, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\t':
            to += "\\t";
            break;
        case '\r':
            to += "\\r";
            break;
        case '\n':
            to += "\\n";
            break;
        case '\\':
            to += "\\\\";
            break;
        default:
            to += c;
        }
    }
}

}  // namespace cifsplit
