/*
 * Reads a rectangle from text, words one for messages, and judges whether one can be cut from a
 * picture spanning several monitors. parseArea moves one cursor through the text by repeated
 * readNumber calls; regionProblem decides with overlaps and inside. Both answer with text, empty
 * on success, and nothing is kept between calls.
 */
#include "region.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace {

// Bounds position and size alike, so right() and bottom() stay within two million and cannot
// overflow a 32-bit long.
const long kLimit = 1000000;

// One whole number of the list at *cursor, which is moved past it and its comma.
bool readNumber(const wchar_t **cursor, bool last, long *value)
{
    const wchar_t *start = *cursor;
    // wcstol would skip leading white space by itself, so "1, 2,3,4" has to be refused before it.
    if (!*start || std::iswspace(*start))
        return false;
    wchar_t *end = nullptr;
    errno = 0;
    *value = std::wcstol(start, &end, 10);
    if (end == start || errno == ERANGE || *value < -kLimit || *value > kLimit)
        return false;
    // A comma must follow the first three numbers and the text must end after the fourth: "1,2,3"
    // fails at the 3, "1,2,3,4,5" at the 4.
    if (last ? *end != L'\0' : *end != L',')
        return false;
    *cursor = last ? end : end + 1;
    return true;
}

bool overlaps(const Area &a, const Area &b)
{
    // right() and bottom() lie just outside the area, so one ending at x = 1920 does not overlap
    // one starting there.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

bool inside(const Area &inner, const Area &outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

} // namespace

std::wstring parseArea(const std::wstring &text, Area *area)
{
    const wchar_t *cursor = text.c_str();
    long numbers[4];
    for (int i = 0; i < 4; ++i)
        if (!readNumber(&cursor, i == 3, &numbers[i]))
            return text + L" is not X,Y,W,H (four whole numbers within " + std::to_wstring(kLimit) +
                   L", no spaces)";
    if (numbers[2] < 1 || numbers[3] < 1)
        return text + L" has an empty size";
    *area = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return L"";
}

std::string describeArea(const Area &a)
{
    return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")-(" +
           std::to_string(a.right()) + ", " + std::to_string(a.bottom()) + "), " +
           std::to_string(a.width) + " x " + std::to_string(a.height);
}

std::string regionProblem(const Area &wanted, const Area &picture,
                          const std::vector<Area> &monitors)
{
    bool onAMonitor = false;
    for (const Area &monitor : monitors)
        onAMonitor = onAMonitor || overlaps(wanted, monitor);
    if (onAMonitor && inside(wanted, picture))
        return "";
    // With onAMonitor true, only the inside test can have failed, which settles the wording.
    std::string text = "the region " + describeArea(wanted) +
                       (onAMonitor ? " reaches beyond the picture " + describeArea(picture)
                                   : " lies outside every monitor") +
                       "; the monitor" + (monitors.size() == 1 ? " is" : "s are");
    for (size_t i = 0; i < monitors.size(); ++i)
        text += (i ? "; " : " ") + describeArea(monitors[i]);
    return text;
}
