/*
 * Captures one or several monitors and composes their frames into one BGRA picture. open() must
 * succeed first: it records each output's rectangle and fixes the bounds and the cut. Each next()
 * then asks every screen for a frame, turns it upright where needed, and calls compose() if at
 * least one was new. Rectangles stay in virtual desktop coordinates, which may be negative, until
 * compose() subtracts the cut's corner. takePicture() runs the whole sequence for a single image.
 */
#include "picture.h"

#include "cursor.h"
#include "desktop.h"
#include "rotate.h"

#include <result_text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A RECT's right and bottom lie just outside it, so plain differences give the size: left -1280
// and right 0 make a width of 1280.
Area areaOf(const RECT &r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// The smallest area holding both.
Area unite(const Area &a, const Area &b)
{
    // For example, 1920 x 1080 at (0, 0) and 1280 x 1024 at (-1280, 0) unite to 3200 x 1080 at
    // (-1280, 0).
    const long left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left,
            std::max(a.bottom(), b.bottom()) - top};
}

} // namespace

bool PictureSource::addScreen(int index, const RECT &rect)
{
    Screen screen;
    screen.index = index;
    screen.monitor.known = true;
    screen.monitor.rect = rect;
    screen.monitor.awareness = dpiAwareness();
    std::string device;
    screen.monitor.degrees = monitorOrientation(rect, &device);
    // Refused before it is stored, so a screen with a known rectangle has a positive width and
    // height in lay() and compose().
    if (screen.monitor.width() <= 0 || screen.monitor.height() <= 0) {
        std::fprintf(stderr, "vitrine-grab: output %d's rectangle is empty\n", index);
        return false;
    }
    screens_.push_back(screen);
    return true;
}

bool PictureSource::open(const host::LoadedBuild &build, const Options &options)
{
    build_ = &build;
    cursor_ = options.cursor;
    // A build without initV2 reports no rectangle, and placing, cutting and drawing the pointer
    // all depend on one.
    if (!build.exports().initV2 && (options.all || options.region.given || options.cursor)) {
        std::fprintf(stderr, "vitrine-grab: --all, --region and --cursor need the version 2 "
                             "build, which reports where its monitor lies\n");
        return false;
    }
    Options first = options;
    // With --all the first screen is output 0, as addFurtherScreens() counts on from 1.
    first.output = options.all ? 0 : options.output;
    Monitor monitor;
    if (!initialise(build, first, &monitor))
        return false;
    // The bounds and the cut stay unset here; compose() fills them from the frame.
    if (!monitor.known) {
        // Version 1: one monitor, whose size only its first frame tells.
        screens_.push_back(Screen());
        return true;
    }
    if (!addScreen(0, monitor.rect))
        return false;
    screens_.back().index = first.output;
    // The further screens must be in the list before lay() computes the bounds from it.
    return (!options.all || addFurtherScreens()) && lay(options);
}

bool PictureSource::addFurtherScreens()
{
    // Every further output of the adapter, until the library falls back to output 0.
    for (int index = 1;; ++index) {
        // Passed in as the output wanted and read back as the one selected. With two monitors,
        // index 1 comes back as 1 and index 2 as 0, which ends the search.
        int selected = index;
        RECT rect = {};
        const long result = build_->exports().initV2(&selected, &rect);
        if (result == VITRINE_OK && selected == 0)
            return true;
        if (result != VITRINE_OK) {
            std::fprintf(stderr, "vitrine-grab: DXGI_Init for output %d returned %s\n", index,
                         host::resultName(result).c_str());
            return false;
        }
        if (!addScreen(index, rect))
            return false;
    }
}

bool PictureSource::lay(const Options &options)
{
    // Starts from a real monitor, as uniting with an empty area at (0, 0) would stretch the bounds
    // to the origin.
    bounds_ = areaOf(screens_[0].monitor.rect);
    std::vector<Area> monitors;
    for (const Screen &screen : screens_) {
        bounds_ = unite(bounds_, areaOf(screen.monitor.rect));
        monitors.push_back(areaOf(screen.monitor.rect));
    }
    // Without --all the bounds are the one monitor's rectangle, so a region is checked against
    // that monitor alone.
    cut_ = options.region.given ? options.region.area : bounds_;
    if (options.all)
        for (const Screen &screen : screens_) {
            const RECT &r = screen.monitor.rect;
            std::printf("placed output %d, monitor (%ld, %ld)-(%ld, %ld), at (%ld, %ld) of the "
                        "desktop's %ld x %ld picture, turned upright by %d degrees\n",
                        screen.index, r.left, r.top, r.right, r.bottom, r.left - bounds_.x,
                        r.top - bounds_.y, bounds_.width, bounds_.height, screen.monitor.degrees);
        }
    if (options.region.given) {
        const std::string problem = regionProblem(cut_, bounds_, monitors);
        if (!problem.empty()) {
            std::fprintf(stderr, "vitrine-grab: %s\n", problem.c_str());
            return false;
        }
        std::printf("the region %s of the desktop\n", describeArea(cut_).c_str());
    }
    return true;
}

bool PictureSource::select(const Screen &screen)
{
    int selected = screen.index;
    RECT rect = {};
    const long result = build_->exports().initV2(&selected, &rect);
    const RECT &was = screen.monitor.rect;
    // The whole rectangle is compared because compose() places and steps through the frame by the
    // one recorded in open(). An output that is gone shows as a different index.
    if (result == VITRINE_OK && selected == screen.index && rect.left == was.left &&
        rect.top == was.top && rect.right == was.right && rect.bottom == was.bottom)
        return true;
    if (result != VITRINE_OK)
        std::fprintf(stderr, "vitrine-grab: DXGI_Init for output %d returned %s\n", screen.index,
                     host::resultName(result).c_str());
    else
        std::fprintf(stderr,
                     "vitrine-grab: output %d is now output %d at (%ld, %ld)-(%ld, %ld): the "
                     "desktop changed under the picture\n",
                     screen.index, selected, rect.left, rect.top, rect.right, rect.bottom);
    return false;
}

bool PictureSource::next(bool *fresh)
{
    *fresh = false;
    for (Screen &screen : screens_) {
        // One output stays selected; several take turns.
        if (screens_.size() > 1 && !select(screen))
            return false;
        bool failed = false;
        const bool got =
            captureNext(*build_, screen.monitor, screen.hadFrame, &screen.frame, &failed);
        if (failed)
            return false;
        // Nothing new from this screen, which is no failure: compose() uses what it already holds
        // if another screen has a new frame.
        if (!got)
            continue;
        screen.hadFrame = *fresh = true;
        if (screen.monitor.degrees)
            screen.upright = turnUpright(screen.frame.pixels, screen.frame.width,
                                         screen.frame.height, screen.monitor.degrees);
    }
    // Composed once per round, after every screen has had its turn. A round of time-outs leaves
    // the pixels and the pointer's note alone.
    if (*fresh)
        compose();
    return true;
}

void PictureSource::compose()
{
    Screen &only = screens_[0];
    // Without a rectangle the frame itself sets the size, at the origin, so the test below finds
    // the cut equal to the bounds.
    if (!only.monitor.known)
        cut_ = bounds_ = {0, 0, only.frame.width, only.frame.height};
    if (screens_.size() == 1 && cut_.x == bounds_.x && cut_.y == bounds_.y &&
        cut_.width == bounds_.width && cut_.height == bounds_.height) {
        // The frame as it is: no copy.
        pixels_ = only.picture();
    } else {
        // Opaque black where no monitor lies, then each monitor's rows that fall in the cut, in
        // the order of the outputs.
        const size_t row = static_cast<size_t>(cut_.width) * 4;
        // Resizing keeps the old bytes, so the black fill has to be repeated for each picture.
        canvas_.resize(row * cut_.height);
        const unsigned char black[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < canvas_.size(); i += 4)
            std::memcpy(&canvas_[i], black, 4);
        for (Screen &screen : screens_) {
            const Area at = areaOf(screen.monitor.rect);
            // The part of the monitor inside the cut. For a cut from x -100 to 100 and a monitor
            // starting at 0, left is 0 and right 100: 100 pixels a row go from the monitor's
            // column 0 to the canvas's column 100. When the two do not meet, left is not below
            // right or top not below bottom, and the loop copies nothing.
            const long left = std::max(at.x, cut_.x), right = std::min(at.right(), cut_.right());
            const long top = std::max(at.y, cut_.y), bottom = std::min(at.bottom(), cut_.bottom());
            for (long y = top; y < bottom && left < right; ++y)
                std::memcpy(&canvas_[(y - cut_.y) * row + (left - cut_.x) * 4],
                            screen.picture() + ((y - at.y) * at.width + (left - at.x)) * 4,
                            (right - left) * 4);
        }
        // Taken after the resize, which may have moved the buffer.
        pixels_ = canvas_.data();
    }
    // Drawn last, over the finished picture. On the canvas this leaves the screens' own frames
    // without a pointer, so a monitor that times out brings no old pointer into the next picture.
    if (cursor_)
        cursorNote_ = drawCursor(pixels_, cut_);
}

bool takePicture(const host::LoadedBuild &build, const Options &options, Frame *picture)
{
    PictureSource source;
    if (!source.open(build, options))
        return false;
    int frames = 0, timeouts = 0;
    // Time-outs count too, so a still screen does not hold up the end: --frames 3 may finish with
    // 1 picture and 2 time-outs.
    while (frames + timeouts < options.frames) {
        bool fresh = false;
        if (!source.next(&fresh))
            return false;
        (fresh ? frames : timeouts) += 1;
    }
    std::printf("captured %d picture%s of %d x %d and %d time-out%s (nothing new within 40 ms)\n",
                frames, frames == 1 ? "" : "s", source.width(), source.height(), timeouts,
                timeouts == 1 ? "" : "s");
    if (options.cursor)
        std::printf("%s\n", source.cursorNote().c_str());
    picture->width = source.width();
    picture->height = source.height();
    // Copied because the source's buffers end with this function. The cast makes the product a
    // size_t before it can overflow an int.
    picture->pixels.assign(source.pixels(), source.pixels() + static_cast<size_t>(picture->width) *
                                                                  picture->height * 4);
    return true;
}
