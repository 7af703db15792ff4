/*
 * Keeps three editors in step with their filters, each through one number held in a parameter
 * list. setFilter() turns a filter into that number and says whether it could be shown,
 * createFilter() turns the number back into a new filter, and reset() puts it to 0. The rating
 * editor also stores the number it last showed or built, so that its update() can tell an edit
 * from an echo.
 */
#include "media/filters/kindfiltereditors.h"

#include "audio/media/kindfilters.h"
#include "base/values/uvalue.h"

CM_IMPLEMENT_CLASS(WzMedia::RatingFilterController, WzMedia::FilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::LoopSoundFilterController, WzMedia::FilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::AudioInstrumentsFilterController, WzMedia::FilterEditController, 1);

namespace WzMedia
{

namespace
{
constexpr int32 kKindFilterParameterTag = 100;

// A parameter that is not found reads as 0, the same number that reset() sets.
int32 kindFilterParameter(FilterEditController& editor, const char* name)
{
    UValue* value = editor.parameters.findValue(name);
    return value ? value->getValue() : 0;
}

void kindFilterSetParameter(FilterEditController& editor, const char* name, int32 number)
{
    if (UValue* value = editor.parameters.findValue(name)) value->setValue(number);
}
} // namespace

// ---------------------------------------------------------------------------
// Rating

RatingFilterController::RatingFilterController() : FilterEditController("WzMedia::RatingFilter", "ratingFilter")
{
    parameters.addIntValue(0, 5, this, kKindFilterParameterTag, "rating");
}

RatingFilterController::RatingFilterController(const RatingFilterController& other)
    : FilterEditController(other), rating(other.rating)
{
    // The copy adds a parameter of its own, bound to this controller, and then takes over the
    // other's number. The const_cast is needed because the helper takes an editor it could change;
    // here it only reads.
    parameters.addIntValue(0, 5, this, kKindFilterParameterTag, "rating");
    kindFilterSetParameter(*this, "rating", kindFilterParameter(const_cast<RatingFilterController&>(other), "rating"));
}

bool RatingFilterController::setFilter(Filter* filter)
{
    // The field first, so that showing the filter is not taken for an edit.
    rating = 0;
    bool shown = false;
    if (filter && filter->isA("WzMedia::RatingFilter"))
    {
        shown = true;
        auto* compound = static_cast<CompoundFilter*>(filter);
        Filter* first = compound->getFilter(0);
        if (first && first->isA("WzMedia::Condition"))
        {
            // The minimum is the value of the filter's first condition. A kind other than integer
            // leaves 0, yet the filter still counts as shown.
            const Variant& value = static_cast<Condition*>(first)->value;
            if (value.getKind() == Variant::kInteger) rating = static_cast<int32>(value.intValue);
        }
    }
    // For a minimum of 3, rating is already 3 when the parameter becomes 3, so update() compares 3
    // with 3 and signals nothing.
    kindFilterSetParameter(*this, "rating", rating);
    return shown;
}

Filter* RatingFilterController::createFilter()
{
    // Storing the number makes it the new reference for update(): once a filter for 4 is built, a
    // further notice with 4 is ignored.
    rating = kindFilterParameter(*this, "rating");
    return new RatingFilter(rating);
}

void RatingFilterController::reset()
{
    // rating keeps its old number, so a reset from 3 to 0 is a difference that update() signals
    // like an edit.
    kindFilterSetParameter(*this, "rating", 0);
}

void RatingFilterController::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged || !sender || !sender->isA("UValue")) return;
    if (static_cast<UValue*>(sender)->getValue() != rating) changed(1);
}

// ---------------------------------------------------------------------------
// Loops or sounds

LoopSoundFilterController::LoopSoundFilterController()
    : FilterEditController("WzMedia::LoopSoundFilter", "loopSoundFilter")
{
    parameters.addIntValue(0, 2, this, kKindFilterParameterTag, "loopSound");
}

LoopSoundFilterController::LoopSoundFilterController(const LoopSoundFilterController& other)
    : FilterEditController(other)
{
    parameters.addIntValue(0, 2, this, kKindFilterParameterTag, "loopSound");
    kindFilterSetParameter(*this, "loopSound", kindFilterParameter(const_cast<LoopSoundFilterController&>(other),
                                                                   "loopSound"));
}

bool LoopSoundFilterController::setFilter(Filter* filter)
{
    int32 shown = -1;
    if (filter && filter->isA("WzMedia::LoopSoundFilter"))
    {
        auto* kinds = static_cast<LoopSoundFilter*>(filter);
        // The flags are added up, so they have to be 0 or 1. Sounds alone gives a sum of 1 and
        // shows entry 1; loops with sounds gives 2, which a single choice cannot show, so shown
        // stays -1.
        if (kinds->loops + kinds->sounds + kinds->audio == 1) shown = kinds->loops ? 0 : kinds->sounds ? 1 : 2;
    }
    kindFilterSetParameter(*this, "loopSound", shown < 0 ? 0 : shown);
    return shown >= 0;
}

Filter* LoopSoundFilterController::createFilter()
{
    switch (kindFilterParameter(*this, "loopSound"))
    {
    case 0:
        return new LoopSoundFilter(1, 0, 0);
    case 1:
        return new LoopSoundFilter(0, 1, 0);
    // The parameter's range ends at 2, so this is the audio choice.
    default:
        return new LoopSoundFilter(0, 0, 1);
    }
}

void LoopSoundFilterController::reset()
{
    kindFilterSetParameter(*this, "loopSound", 0);
}

// ---------------------------------------------------------------------------
// Audio or instruments

AudioInstrumentsFilterController::AudioInstrumentsFilterController()
    : FilterEditController("WzMedia::AudioInstrumentsFilter", "audioInstrumentsFilter")
{
    parameters.addBoolValue(this, kKindFilterParameterTag, "audioInstruments");
}

AudioInstrumentsFilterController::AudioInstrumentsFilterController(const AudioInstrumentsFilterController& other)
    : FilterEditController(other)
{
    parameters.addBoolValue(this, kKindFilterParameterTag, "audioInstruments");
    kindFilterSetParameter(*this, "audioInstruments",
                           kindFilterParameter(const_cast<AudioInstrumentsFilterController&>(other), "audioInstruments"));
}

bool AudioInstrumentsFilterController::setFilter(Filter* filter)
{
    const bool ours = filter && filter->isA("WzMedia::AudioInstrumentsFilter");
    // On means that audio is 0, which is the form createFilter() builds for it. A null or foreign
    // filter turns the parameter off and returns false.
    kindFilterSetParameter(*this, "audioInstruments", ours && static_cast<AudioInstrumentsFilter*>(filter)->audio == 0);
    return ours;
}

Filter* AudioInstrumentsFilterController::createFilter()
{
    return kindFilterParameter(*this, "audioInstruments") ? new AudioInstrumentsFilter(0, 1)
                                                          : new AudioInstrumentsFilter(1, 0);
}

void AudioInstrumentsFilterController::reset()
{
    kindFilterSetParameter(*this, "audioInstruments", 0);
}

} // namespace WzMedia
