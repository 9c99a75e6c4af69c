/*
 * Builds form parts and looks them up by exact name, in a linear search where the first match
 * wins.
 */
#include "platform/forms/Parts.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace forms {

Part MakePart(std::string name, PartKind kind, std::string caption, Rect place, std::string parent) {
    Part part;
    part.name = std::move(name);
    part.kind = kind;
    part.caption = std::move(caption);
    part.place = place;
    part.parent = std::move(parent);
    return part;
}

Part& FindPart(PartList& parts, std::string_view name) {
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.name == name; });
    if (found == parts.end()) throw std::out_of_range("no part named " + std::string(name));
    return *found;
}

const Part& FindPart(const PartList& parts, std::string_view name) {
    // The cast only reuses the search above, which changes nothing, and the result goes out as
    // const again.
    return FindPart(const_cast<PartList&>(parts), name);
}

}  // namespace forms
