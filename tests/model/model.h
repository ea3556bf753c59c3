// A model of Vitrine's capture state and of the stand-in platform beneath it: for each export it
// predicts the result, the platform calls in order, what the caller's arguments read afterwards
// and which references the library holds. Faults armed for a step are applied to exactly the
// calls that the model says the step makes, so it knows which of them are hit.
#pragma once

#include <harness.h>

#include <array>
#include <deque>
#include <utility>
#include <vector>

namespace model {

struct Fault {
    int op;     // StandInOp
    int nth;    // 1: the step's first call of op
    HRESULT hr; // a non-negative value arms a success code, which must count as success
};

struct DriverFault {
    int type; // D3D_DRIVER_TYPE_*
    HRESULT hr;
};

// The faults armed for one step: which call of which operation returns what, and which of them
// the step reached.
class Faults {
public:
    Faults(const std::vector<Fault> &scripted, const std::vector<DriverFault> &drivers);
    // The HRESULT the next call of op returns before the platform's own checks.
    HRESULT next(int op);
    // The failure armed for every device creation with this driver type, S_OK for none.
    HRESULT driver(int type);
    bool hit(size_t scripted) const { return hit_[scripted]; }
    bool driverHit(size_t driver) const { return driverHit_[driver]; }

private:
    std::vector<Fault> scripted_;
    std::vector<DriverFault> drivers_;
    std::vector<bool> hit_, driverHit_;
    std::array<int, SI_OP_COUNT> calls_ = {};
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size &other) const
    {
        return width == other.width && height == other.height;
    }
};

// One scripted wait outcome: a frame of `frame` when hr is S_OK, else the failure hr.
struct Wait {
    HRESULT hr;
    bool withResource;
    Size frame;
    int frameInfo = SI_INFO_PRESENTED; // what the frame's DXGI_OUTDUPL_FRAME_INFO says
};

// A platform call as the log shows it: the operation and, where it matters, one argument
// (the driver type of a device creation, the index of an enumeration, the record size passed
// to GetMonitorInfoA, the wait's time-out).
using Call = std::pair<int, int>;
// The argument of a call the library may make or leave out: reading the staging texture's own
// description to learn its size is one way of knowing it.
const int kOptionalCall = -1;

enum class Duplication { Absent, Idle, Holding };

// What the library holds. The stage is the version 2 initialisation stage; the version 1 build
// uses 1 for "device and context held".
struct State {
    int stage = 0;
    int output = -1;  // index of the held IDXGIOutput (version 2), -1 for none
    int output1 = -1; // index of the held IDXGIOutput1, -1 for none
    Duplication duplication = Duplication::Absent;
    int duplicationIndex = -1;
    bool staging = false;
    Size stagingSize;
};

class Model {
public:
    explicit Model(int version);

    // The exports. Each works on the model's copy of the caller's arguments as the library must
    // on the real ones, and records the platform calls it makes in calls().
    long init(Faults &faults, int &outputIndex, RECT &monitorRect);
    int capture(Faults &faults, int &width, int &height, bool &bufferWritten);
    void pause();

    // The stand-in's configuration, changed by the test as it changes the stand-in.
    void setOutputs(int count)
    {
        outputs_ = count < 0 ? 0 : count > SI_MAX_OUTPUTS ? SI_MAX_OUTPUTS : count;
    }
    void setDesktop(int index, Size size) { desktop_[index] = size; }
    void setBogus(int index, bool bogus) { bogus_[index] = bogus; }
    void queueWait(const Wait &wait) { waits_.push_back(wait); }

    const State &state() const { return state_; }
    const std::vector<Call> &calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    harness::Held held() const;
    unsigned frameSequence() const { return sequence_; }
    // The frame info of the frame acquired last (StandInFrameInfo), for the soak's report.
    int frameInfo() const { return frameInfo_; }
    int version() const { return version_; }
    int outputs() const { return outputs_; }
    size_t queuedWaits() const { return waits_.size(); }
    // The size of the frame the next capture would acquire, {0, 0} when it would get none
    // without a fault (nothing to duplicate, or a time-out or failure queued).
    Size nextFrameSize() const;

private:
    long initVersion2(Faults &faults, int &outputIndex, RECT &monitorRect);
    long initVersion1(Faults &faults);
    bool createDevice(Faults &faults);
    bool call(Faults &faults, int op, int arg = 0);
    bool enumerate(Faults &faults, int index);

    int version_;
    State state_;
    std::vector<Call> calls_;
    // The stand-in's side.
    int outputs_ = 1;
    std::array<Size, SI_MAX_OUTPUTS> desktop_;
    std::array<bool, SI_MAX_OUTPUTS> bogus_ = {};
    std::deque<Wait> waits_;
    unsigned sequence_ = 0;
    int frameInfo_ = SI_INFO_PRESENTED;
};

} // namespace model
