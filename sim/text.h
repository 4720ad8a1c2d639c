// Letters as DOS compares names and switches: a-z upper-cased, every
// other byte as it is (no locale).
#pragma once

#include <string>

namespace sim {

inline std::string upperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace sim
