#include "audio/deck/qebblockadapt.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"

namespace
{

// The magnitude by which speakers compare; 0 (mono) counts as 1 (left).
inline int64 deckopsSpeakerMagnitude(int32 code) QUIVRA_NONBLOCKING
{
    const int64 value = code < 0 ? -static_cast<int64>(code) : static_cast<int64>(code);
    return value == 0 ? 1 : value;
}

// The code of channel `index` of a layout; unnamed speakers without codes.
inline int32 deckopsSpeakerAt(const int32* codes, int32 index) QUIVRA_NONBLOCKING
{
    return codes ? codes[index] : -(index + 1);
}

inline void deckopsSilence(float* destination, int32 frames) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < frames; ++i)
        destination[i] = 0.0f;
}

template <int32 kChannels>
inline void deckopsDeinterleaveFixed(const float* source, float* const* destinations, int32 startFrame,
                                     int32 frames) QUIVRA_NONBLOCKING
{
    float* out[kChannels];
    for (int32 c = 0; c < kChannels; ++c)
        out[c] = destinations[c] + startFrame;
    for (int32 i = 0; i < frames; ++i, source += kChannels)
        for (int32 c = 0; c < kChannels; ++c)
            out[c][i] = source[c];
}

// Channel `channel` of the interleaved block into one buffer, times `gain`.
inline void deckopsTakeChannel(const float* source, int32 channels, int32 channel, float* destination,
                               int32 frames, float gain) QUIVRA_NONBLOCKING
{
    const float* in = source + channel;
    for (int32 i = 0; i < frames; ++i, in += channels)
        destination[i] = *in * gain;
}

} // namespace

void QebBlockAdapt::adapt(const float* source, int32 sourceChannels, float* const* destinations,
                          int32 destinationChannels, int32 startFrame, int32 frames, float panLawGain,
                          const int32* sourceSpeakers, const int32* destinationSpeakers) QUIVRA_NONBLOCKING
{
    if (!source || !destinations || sourceChannels <= 0 || destinationChannels <= 0 || startFrame < 0 ||
        frames <= 0)
        return;
    for (int32 c = 0; c < destinationChannels; ++c)
        if (!destinations[c]) return;

    const int32 n = sourceChannels;
    const int32 m = destinationChannels;
    if (n == m)
    {
        switch (n)
        {
        case 2:
            deckopsDeinterleaveFixed<2>(source, destinations, startFrame, frames);
            return;
        case 6:
            deckopsDeinterleaveFixed<6>(source, destinations, startFrame, frames);
            return;
        case 8:
            deckopsDeinterleaveFixed<8>(source, destinations, startFrame, frames);
            return;
        default:
            for (int32 c = 0; c < n; ++c)
                deckopsTakeChannel(source, n, c, destinations[c] + startFrame, frames, 1.0f);
            return;
        }
    }

    if (n == 2 && m == 1)
    {
        float* out = destinations[0] + startFrame;
        for (int32 i = 0; i < frames; ++i)
            out[i] = (source[2 * i] + source[2 * i + 1]) * panLawGain;
        return;
    }

    if (n > m)
    {
        for (int32 d = 0; d < m; ++d)
        {
            const int64 wanted = deckopsSpeakerMagnitude(deckopsSpeakerAt(destinationSpeakers, d));
            int32 found = -1;
            for (int32 s = 0; s < n && found < 0; ++s)
                if (deckopsSpeakerMagnitude(deckopsSpeakerAt(sourceSpeakers, s)) == wanted) found = s;
            if (found < 0)
                deckopsSilence(destinations[d] + startFrame, frames);
            else
                deckopsTakeChannel(source, n, found, destinations[d] + startFrame, frames, 1.0f);
        }
        return;
    }

    // Fewer sources than destinations.
    int32 filled = 0;
    if (n == 1)
    {
        deckopsTakeChannel(source, 1, 0, destinations[0] + startFrame, frames, panLawGain);
        float* first = destinations[0] + startFrame;
        float* second = destinations[1] + startFrame;
        for (int32 i = 0; i < frames; ++i)
            second[i] = first[i];
        filled = 2;
    }
    else if (n == 2)
    {
        deckopsDeinterleaveFixed<2>(source, destinations, startFrame, frames);
        filled = 2;
    }
    else
    {
        for (int32 c = 0; c < n; ++c)
            deckopsTakeChannel(source, n, c, destinations[c] + startFrame, frames, 1.0f);
        filled = n;
    }
    for (int32 c = filled; c < m; ++c)
        deckopsSilence(destinations[c] + startFrame, frames);
}

int32 QebBlockAdapt::speakerCodes(const ASpeakerArrangement& arrangement, int32* codes, int32 capacity)
{
    if (!codes || capacity <= 0) return 0;
    int32 count = 0;
    for (int32 i = 0; i < arrangement.getSpeakerCount() && count < capacity; ++i)
        if (const ASpeakerProperty* speaker = arrangement.getSpeaker(i)) codes[count++] = speaker->getType();
    return count;
}

float QebBlockAdapt::currentPanLawGain()
{
    if (const QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) return mixer->panLawGain();
    return 0.70710677f;
}
