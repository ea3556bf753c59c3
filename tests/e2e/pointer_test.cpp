// vitrine-grab's --cursor drawing (tools/grab/cursor.cpp) against Wine's own pointer calls, on
// an X server: a window of this program shows a known monochrome pointer, placed at a known
// point with SetCursorPos, and drawCursor must change the pixels under it as the shape says
// (AND mask, then XOR mask: 0 0 black, 0 1 white, 1 0 unchanged, 1 1 inverted) and no other.
// In this process, since Wine, unlike Windows, cannot read the shape of another process's
// cursor (GetIconInfo answers ERROR_INVALID_CURSOR_HANDLE), which the tool then says.
#include "cursor.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kSize = 32, kHotX = 5, kHotY = 7;
const POINT kAt = {250, 180};

// Every combination of the two masks, in stripes of other widths across and down, so that a
// pointer drawn a pixel off, turned or mirrored shows.
int andBit(int x, int) { return (x / 4) & 1; }
int xorBit(int, int y) { return (y / 3) & 1; }

// A picture whose every pixel differs from its neighbours; alpha 255.
std::vector<unsigned char> gradient(const Area &area)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(area.width) * area.height * 4);
    for (long i = 0; i < area.width * area.height; ++i) {
        const long x = i % area.width, y = i / area.width;
        const unsigned char pixel[4] = {static_cast<unsigned char>(x * 7),
                                        static_cast<unsigned char>(y * 5),
                                        static_cast<unsigned char>(x + y), 255};
        std::copy(pixel, pixel + 4, &pixels[i * 4]);
    }
    return pixels;
}

// The picture with the shape drawn at its place as Windows draws a monochrome cursor.
std::vector<unsigned char> expected(const Area &area)
{
    std::vector<unsigned char> pixels = gradient(area);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const long px = kAt.x - kHotX + x - area.x, py = kAt.y - kHotY + y - area.y;
            if (px < 0 || py < 0 || px >= area.width || py >= area.height)
                continue;
            for (int c = 0; c < 3; ++c) {
                unsigned char &value = pixels[(py * area.width + px) * 4 + c];
                value = static_cast<unsigned char>((andBit(x, y) ? value : 0) ^
                                                   (xorBit(x, y) ? 255 : 0));
            }
        }
    return pixels;
}

HCURSOR makePointer()
{
    BYTE andPlane[kSize * kSize / 8] = {}, xorPlane[kSize * kSize / 8] = {};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            andPlane[y * kSize / 8 + x / 8] |= static_cast<BYTE>(andBit(x, y) << (7 - x % 8));
            xorPlane[y * kSize / 8 + x / 8] |= static_cast<BYTE>(xorBit(x, y) << (7 - x % 8));
        }
    return CreateCursor(GetModuleHandleW(nullptr), kHotX, kHotY, kSize, kSize, andPlane, xorPlane);
}

struct PointerCase {
    const char *name;
    Area area;        // of the picture on the virtual desktop
    bool hidden;      // ShowCursor(FALSE) first
    const char *note; // how drawCursor's note begins
    bool drawn;       // the picture must equal expected(area), else gradient(area)
};

const PointerCase kCases[] = {
    {"Inside", {200, 150, 120, 90}, false, "drew the pointer at (250, 180), 32 x 32", true},
    {"CutByTheLeftTopEdge", {260, 190, 50, 50}, false, "drew the pointer at (250, 180)", true},
    {"CutByTheRightBottomEdge", {0, 0, 260, 190}, false, "drew the pointer at (250, 180)", true},
    {"Elsewhere",
     {400, 300, 50, 50},
     false,
     "no pointer drawn: the pointer at (250, 180) lies outside the picture",
     false},
    {"Hidden",
     {200, 150, 120, 90},
     true,
     "no pointer drawn: the pointer at (250, 180) is hidden",
     false},
};

int failures = 0;

void check(const PointerCase &row)
{
    if (row.hidden)
        ShowCursor(FALSE);
    std::vector<unsigned char> picture = gradient(row.area);
    const std::string note = drawCursor(picture.data(), row.area);
    if (row.hidden)
        ShowCursor(TRUE);
    const std::vector<unsigned char> want = row.drawn ? expected(row.area) : gradient(row.area);
    const std::vector<unsigned char> plain = gradient(row.area);
    long wrong = 0, changed = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        wrong += picture[i] != want[i];
        changed += picture[i] != plain[i];
    }
    // A drawn pointer changes something; a case whose shape would change nothing proves nothing.
    const bool ok = note.compare(0, std::string(row.note).size(), row.note) == 0 && !wrong &&
                    (changed > 0) == row.drawn;
    std::printf("%s pointer %s: %s; %ld bytes changed, %ld differ from the shape drawn by hand\n",
                ok ? "PASS" : "FAIL", row.name, note.c_str(), changed, wrong);
    failures += !ok;
}

LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_SETCURSOR)
        return TRUE; // the pointer stays as set
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int main()
{
    HCURSOR pointer = makePointer();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = onMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = pointer;
    windowClass.lpszClassName = L"vitrine-pointer";
    HWND window = pointer && RegisterClassW(&windowClass)
                      ? CreateWindowExW(WS_EX_TOPMOST, L"vitrine-pointer", L"vitrine-pointer",
                                        WS_POPUP | WS_VISIBLE, 100, 80, 300, 200, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr)
                      : nullptr;
    if (!window) {
        std::printf("FAIL pointer: no window with the test's cursor (error %lu)\n", GetLastError());
        return 1;
    }
    SetForegroundWindow(window);
    SetCursorPos(kAt.x, kAt.y);
    SetCursor(pointer);
    for (const PointerCase &row : kCases)
        check(row);
    return failures;
}
