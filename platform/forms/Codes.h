// Codes a person types (access and verify codes) do not outlive their use.
#pragma once

#include <cstddef>
#include <string>

namespace forms {

// Overwrites the code's bytes, then empties it. Through a volatile pointer, so
// the overwrite is not dropped as a dead store.
inline void WipeCode(std::string& code) {
    volatile char* bytes = code.data();
    for (std::size_t i = 0; i < code.size(); ++i) bytes[i] = '\0';
    code.clear();
}

}  // namespace forms
