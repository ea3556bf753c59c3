// vitrine-grab's --region: a rectangle of the virtual desktop, read from "X,Y,W,H", and where it
// lies against the monitors it is cut from. Plain C++ with no Windows call, so that the option
// parser's unit test covers it.
#pragma once

#include <string>
#include <vector>

// A rectangle of the virtual desktop: its top-left corner and its size.
struct Area {
    long x = 0, y = 0, width = 0, height = 0;
    long right() const { return x + width; }
    long bottom() const { return y + height; }
};

// --region as given; `given` false when the option is absent.
struct Region {
    bool given = false;
    Area area;
};

// Reads "X,Y,W,H" (whole numbers, X and Y may be negative, W and H at least 1, each within a
// million) into *area. An empty string, or the reason the text is refused.
std::wstring parseArea(const std::wstring &text, Area *area);

// The area as "(X, Y)-(RIGHT, BOTTOM), W x H", as the tool prints rectangles.
std::string describeArea(const Area &area);

// Why `wanted` cannot be cut from a picture spanning `picture` whose monitors lie at `monitors`,
// or an empty string when it can: it must lie inside the picture and overlap a monitor. The
// reason names every monitor's rectangle.
std::string regionProblem(const Area &wanted, const Area &picture,
                          const std::vector<Area> &monitors);
