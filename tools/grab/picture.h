// The picture vitrine-grab writes with --all, --region, --cursor or --raw: one monitor, or every
// monitor of the library's adapter placed at its rectangle on the virtual desktop with what no
// monitor covers black; each monitor's frame turned upright, the whole cut to --region and the
// pointer drawn in. A single upright monitor's frame, uncut, is used where the library wrote
// it: the only copies are the turn, the placement of several monitors and the cut.
#pragma once

#include "capture.h"
#include "region.h"

#include <string>
#include <vector>

class PictureSource {
public:
    // Initialises the library on the monitor (or, with --all, on each in turn), prints each one
    // and where it lies in the picture, and checks --region against them. False, with the
    // reason printed, when the build cannot give the picture or the region lies outside it.
    bool open(const host::LoadedBuild &build, const Options &options);

    // Takes the next picture: a new frame of at least one monitor (*fresh true), or, once there
    // is a picture, a time-out of every one, which leaves the picture as it was (*fresh false).
    // False, with the reason printed, on a failure or a stop.
    bool next(bool *fresh);

    int width() const { return static_cast<int>(cut_.width); }
    int height() const { return static_cast<int>(cut_.height); }
    // width() x height() BGRA pixels, rows back to back; valid until the next call of next().
    const unsigned char *pixels() const { return pixels_; }
    // Where the pointer was drawn, or why not, for the last fresh picture with --cursor.
    const std::string &cursorNote() const { return cursorNote_; }

private:
    struct Screen {
        int index = 0;
        Monitor monitor;
        Frame frame;                        // as DXGI_Capture wrote it
        std::vector<unsigned char> upright; // the frame turned, for a turned monitor
        bool hadFrame = false;
        // The frame upright.
        unsigned char *picture() { return monitor.degrees ? upright.data() : frame.pixels.data(); }
    };
    // Adds the output at that rectangle; false, with the reason printed, when it is empty.
    bool addScreen(int index, const RECT &rect);
    // Adds every output after the first (--all); false, with the reason printed, on a failure.
    bool addFurtherScreens();
    // Places the screens on the desktop and cuts the region from it, printing both; false, with
    // the reason printed, when the region lies outside.
    bool lay(const Options &options);
    // Selects the screen's output again; false, with the reason printed, when it moved.
    bool select(const Screen &screen);
    // Makes the picture of the screens' frames, and draws the pointer in.
    void compose();

    const host::LoadedBuild *build_ = nullptr;
    bool cursor_ = false;
    std::vector<Screen> screens_;
    Area bounds_;                       // the virtual desktop the screens span
    Area cut_;                          // the part shown: --region, or the bounds
    std::vector<unsigned char> canvas_; // the composed picture, when it is not one frame as is
    unsigned char *pixels_ = nullptr;
    std::string cursorNote_;
};

// Takes options.frames pictures (new frames or, after the first, time-outs) from a source and
// leaves the last in *picture, for the PNG. False, with the reason printed, on a failure.
bool takePicture(const host::LoadedBuild &build, const Options &options, Frame *picture);
