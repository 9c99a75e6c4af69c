#include "platform/forms/Parts.h"

#include <algorithm>
#include <stdexcept>

namespace forms {

Part& FindPart(PartList& parts, std::string_view name) {
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.name == name; });
    if (found == parts.end()) throw std::out_of_range("no part named " + std::string(name));
    return *found;
}

const Part& FindPart(const PartList& parts, std::string_view name) {
    return FindPart(const_cast<PartList&>(parts), name);
}

}  // namespace forms
