#pragma once
// How a panner behaves for the speakers it sits between. The panner type is
// chosen from the speaker counts of the panner's input and output: a mono
// track on a stereo bus pans (4), a stereo track on a stereo bus follows the
// stereo pan mode (0 dual, 1 combined, 2 balance), more than two outputs
// take the surround panner (5), one output folds down (6, 8, 9), and
// anything with no speakers on a side has nothing to pan (3). The answers the
// GUI asks of a panner ("stdPan", "hasRouter" ...) follow from the type and
// the counts alone, so they live here beside the choice.

#include "base/values/uvalue.h"

namespace QebPannerTypes
{

enum Type : int32
{
    kStereoDual = 0,
    kStereoCombined = 1,
    kStereoBalance = 2,
    kNothing = 3,
    kMonoToStereo = 4,
    kSurround = 5,
    kMonoToMono = 6,
    kMulti = 7,
    kStereoToMono = 8,
    kMultiToMono = 9,
    kDownmix = 10,
    kLastType = 11,
    // Stereo to stereo: the stereo pan mode decides.
    kByStereoMode = -1
};

// The stereo pan mode where no setting holds one.
constexpr int32 kDefaultStereoMode = kStereoBalance;

int32 typeForCounts(int32 inputs, int32 outputs);

// The properties that follow from the type: true when `name` is one of them,
// with its answer in `answer`.
bool typeProperty(const char* name, int32 type, bool channelPanner, bool& answer);
// The properties that follow from the operator's speaker counts.
bool countProperty(const char* name, int32 inputs, int32 outputs, bool& answer);

// The dual types share their positions with each other and not with others.
inline bool sameTypeClass(int32 a, int32 b)
{
    const bool dualA = a == kStereoDual || a == kStereoCombined;
    const bool dualB = b == kStereoDual || b == kStereoCombined;
    return dualA == dualB;
}

} // namespace QebPannerTypes

// The stereo pan mode the panner views offer: only balance, since no setting
// holds another mode. Shown by its name.
class QebStereoPanTypeValue : public UIntValue
{
    CM_DECLARE_CLASS(QebStereoPanTypeValue, UIntValue)

    QebStereoPanTypeValue();
    QebStereoPanTypeValue(const QebStereoPanTypeValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // "Stereo Dual Panner", "Stereo Combined Panner", else "Stereo Balance Panner".
    static const char16* nameOf(int32 mode);
};
