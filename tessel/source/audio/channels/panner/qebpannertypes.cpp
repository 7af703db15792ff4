/*
 * Chooses a panner type from two speaker counts and answers named yes-or-no questions about a
 * panner by plain string comparison. The two property functions keep no state and share one
 * contract: the return value says whether the name was known, and `answer` is written only then. A
 * caller can therefore try one, then the other, then its own names. The value class at the end
 * supplies the stereo pan mode with its display names.
 */
#include "audio/channels/panner/qebpannertypes.h"

#include "base/strings/utranslator.h"

#include <cstring>

using namespace QebPannerTypes;

namespace
{

const UTranslatedString gStereoDual(u"Stereo Dual Panner");
const UTranslatedString gStereoCombined(u"Stereo Combined Panner");
const UTranslatedString gStereoBalance(u"Stereo Balance Panner");

bool is(const char* name, const char* wanted)
{
    return std::strcmp(name, wanted) == 0;
}

} // namespace

int32 QebPannerTypes::typeForCounts(int32 inputs, int32 outputs)
{
    // Handled first, so the lines below can rely on at least one speaker on each side.
    if (inputs <= 0 || outputs <= 0) return kNothing;
    if (inputs == 1) return outputs == 1 ? kMonoToMono : outputs == 2 ? kMonoToStereo : kSurround;
    // Two in and two out gives -1, which is no type: the stereo pan mode has to replace it.
    if (inputs == 2) return outputs == 1 ? kStereoToMono : outputs == 2 ? kByStereoMode : kSurround;
    // Three or more inputs from here: 6 to 1 gives 9, while 6 to 2 and 6 to 6 both give 7.
    return outputs == 1 ? kMultiToMono : kMulti;
}

// Balance (2) answers "stereoPan" in a channel panner and "stdPan" in others, never both.
bool QebPannerTypes::typeProperty(const char* name, int32 t, bool channelPanner, bool& answer)
{
    if (!name) return false;
    if (is(name, "stdPan"))
        answer = t == kMonoToStereo || t == kStereoToMono || (t == kStereoBalance && !channelPanner);
    else if (is(name, "stereoPan"))
        answer = t == kStereoDual || ((t == kStereoCombined || t == kStereoBalance) && channelPanner);
    else if (is(name, "surroundPan"))
        answer = t == kSurround;
    else if (is(name, "mixConverterPan"))
        answer = t == kDownmix;
    else if (is(name, "hasPanner"))
        answer = t == kStereoDual || t == kStereoCombined || t == kStereoBalance || t == kMonoToStereo ||
                 t == kSurround || t == kStereoToMono || t == kDownmix;
    else
        return false;
    return true;
}

bool QebPannerTypes::countProperty(const char* name, int32 i, int32 o, bool& answer)
{
    if (!name) return false;
    // 6 to 2 has a router, 6 to 6 is direct, and 2 to 2 is neither.
    if (is(name, "hasRouter"))
        answer = i > 2 && i != o;
    else if (is(name, "hasDirect"))
        answer = i == o && o != 2;
    else if (is(name, "hasAssignedOutputBus"))
        answer = true;
    else if (is(name, "pannerInputMono"))
        answer = i == 1;
    else if (is(name, "pannerInputStereo"))
        answer = i == 2;
    else if (is(name, "pannerInputMulti"))
        answer = i > 2;
    else if (is(name, "pannerOutputMono"))
        answer = o == 1;
    else if (is(name, "pannerOutputStereo"))
        answer = o == 2;
    else if (is(name, "pannerOutputMulti"))
        answer = o > 2;
    else
        return false;
    return true;
}

// ----- QebStereoPanTypeValue -----

CM_IMPLEMENT_CLASS(QebStereoPanTypeValue, UIntValue, 1);

QebStereoPanTypeValue::QebStereoPanTypeValue() : UIntValue(kStereoBalance, kStereoBalance)
{
    // The range holds balance alone, so a loop from minimum to maximum runs once.
    storeValue(kDefaultStereoMode);
}

const char16* QebStereoPanTypeValue::nameOf(int32 mode)
{
    return mode == kStereoDual       ? gStereoDual.getText()
           : mode == kStereoCombined ? gStereoCombined.getText()
                                     : gStereoBalance.getText();
}

void QebStereoPanTypeValue::toString(Veltraxon::String& out) const
{
    out = Veltraxon::String(nameOf(getValue()));
}
