// Plain values for what a form says about its looks: places and sizes in pixels,
// colours, fonts. Every back end turns them into its own.
#pragma once

#include <string>

namespace forms {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Left and top are those of the part's container.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // The last column and row inside, as the platform counts them.
    int Right() const { return left + width - 1; }
    int Bottom() const { return top + height - 1; }
    Point TopLeft() const { return {left, top}; }
    Size Extent() const { return {width, height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// A font by the name a form gives it; a back end that lacks the family takes
// its default sans-serif font of that size.
struct Font {
    std::string family;
    int pointSize = 8;
    bool bold = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// The system's 8-point sans-serif dialog font, which forms use unless they name
// another.
inline Font DialogFont() { return {"MS Sans Serif", 8, false}; }

// Where a window of `size` stands centred in `area`; halves round toward zero.
inline Point CentredIn(const Rect& area, Size size) {
    return {area.left + (area.width - size.width) / 2, area.top + (area.height - size.height) / 2};
}

}  // namespace forms
