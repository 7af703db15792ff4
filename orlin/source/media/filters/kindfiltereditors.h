#pragma once
// The editors of the rating, loop/sound and audio/instrument filters: one
// parameter (tag 100) each, bound to the control of the filter panel.

#include "media/filters/filtereditcontroller.h"

namespace WzMedia
{

// "rating", 0 to 5: the minimum rating.
class RatingFilterController : public FilterEditController
{
    CM_DECLARE_CLASS(WzMedia::RatingFilterController, FilterEditController)

public:
    RatingFilterController();
    RatingFilterController(const RatingFilterController& other);

    bool setFilter(Filter* filter) override;
    Filter* createFilter() override;
    void reset() override;
    // Only a new rating is signalled on (code 1).
    void update(CmObject* sender, int32 code) override;

    // The minimum of the last filter made or shown.
    int32 rating = 0;
};

// "loopSound": 0 loops, 1 sounds, 2 audio track presets.
class LoopSoundFilterController : public FilterEditController
{
    CM_DECLARE_CLASS(WzMedia::LoopSoundFilterController, FilterEditController)

public:
    LoopSoundFilterController();
    LoopSoundFilterController(const LoopSoundFilterController& other);

    // False, showing loops, unless exactly one kind is chosen.
    bool setFilter(Filter* filter) override;
    Filter* createFilter() override;
    void reset() override;
};

// "audioInstruments": on for instrument presets, off for audio presets.
class AudioInstrumentsFilterController : public FilterEditController
{
    CM_DECLARE_CLASS(WzMedia::AudioInstrumentsFilterController, FilterEditController)

public:
    AudioInstrumentsFilterController();
    AudioInstrumentsFilterController(const AudioInstrumentsFilterController& other);

    bool setFilter(Filter* filter) override;
    Filter* createFilter() override;
    void reset() override;
};

} // namespace WzMedia
