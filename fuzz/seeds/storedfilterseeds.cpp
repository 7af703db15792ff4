// Seeds of the stored-filter harness: a search row, a type filter, a nested
// compound of conditions of every operator and value kind, filter defaults,
// and the rating, loop/sound and audio/instrument filters alone and as the
// filter panel nests them, each written as a browser configuration stores
// it.
#include "seeds/seeds.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/kindfilters.h"
#include "audio/media/mediafilter.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/variant.h"
#include "base/values/cmvariant.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// The inner block ends the archive before the stream's content is taken. Both objects stay the
// caller's to release, and a null defaults leaves that root out of the document.
Seeds::Bytes storedFilterSeedOf(CmObject* filter, CmObject* defaults)
{
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot("filter", filter);
        if (defaults) archive.addRoot("defaults", defaults);
        archive.write("Filters");
    }
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(storedfilters)
{
    std::vector<Seeds::Seed> seeds;

    auto* row = new WzMedia::MultiAttributeFilter;
    row->addAttribute("FileName");
    row->addAttribute("MediaComment");
    row->searchString.assign("kick  808");
    // Called after each change to the search text or the limits and before the filter is stored.
    row->rebuild();
    seeds.push_back({"search-row", storedFilterSeedOf(row, nullptr)});
    // The same row is reused, so this seed still carries both attributes and the search text
    // besides the range. The limits differ in kind, an integer 100 and a floating-point 140.5.
    row->op = WzMedia::MultiAttributeFilter::kRangeMode;
    row->lowerLimit = Variant(int64(100));
    row->upperLimit = Variant(140.5);
    row->rebuild();
    seeds.push_back({"range-row", storedFilterSeedOf(row, nullptr)});
    row->releaseRef();

    auto* kinds = new WzMedia::TypeFilter;
    kinds->addType("Midi");
    kinds->addType("MidiLoop");
    seeds.push_back({"type-filter", storedFilterSeedOf(kinds, nullptr)});
    kinds->releaseRef();

    auto* outer = new WzMedia::QuivraFilter;
    auto* any = new WzMedia::CompoundFilter(1);
    const Variant values[] = {Variant("Audio"), Variant(u"Gr\u00fcn"), Variant(int64(3)), Variant(2.5), Variant()};
    // Operators 0 to 7 cycle through the five values: 4 meets the empty Variant, then 5, 6 and 7
    // wrap round to "Audio", the umlaut text and 3. Odd operators test "MediaType" and even ones
    // "*"; the last argument is true for operator 6 alone.
    for (int32 op = 0; op <= 7; ++op) any->addCondition(op % 2 ? "MediaType" : "*", values[op % 5], op, op == 6);
    // From here the inner compound is reached through the outer filter; only the outer one is
    // released below.
    outer->addFilter(any);
    outer->addCondition("MediaRating", Variant(int64(3)), 3, false);

    auto* defaults = new WzMedia::FilterDefaults;
    auto* categories = new CmLinkedList;
    // Set before the strings are added, which are created in place and have no release of their
    // own here.
    categories->ownership = 1;
    categories->add(new CmString("MusicalCategory"));
    categories->add(new CmString("MusicalCharacter"));
    defaults->setCategories(categories);
    // This function's reference is dropped once the list has been handed to the defaults; the
    // entries list below follows the same pattern.
    categories->releaseRef();
    auto* entries = new CmLinkedList;
    entries->ownership = 1;
    auto* character = new WzMedia::CategoryDefaults("MusicalCharacter");
    character->flags = 3;
    character->addValue(new WzMedia::CategoryValue(new CmVariant("Dark")));
    entries->add(character);
    defaults->setCategoryDefaults(entries);
    entries->releaseRef();
    // The one seed with a second root. Filter and defaults must both live until it is written, so
    // their releases follow.
    seeds.push_back({"compound-and-defaults", storedFilterSeedOf(outer, defaults)});
    defaults->releaseRef();
    outer->releaseRef();

    auto* rating = new WzMedia::RatingFilter(3);
    seeds.push_back({"rating-filter", storedFilterSeedOf(rating, nullptr)});
    rating->releaseRef();
    // All three switches are on here, while the panel below stores the same filter with just the
    // middle one set.
    auto* everyKind = new WzMedia::LoopSoundFilter(1, 1, 1);
    seeds.push_back({"loop-sound-filter", storedFilterSeedOf(everyKind, nullptr)});
    everyKind->releaseRef();
    auto* presets = new WzMedia::AudioInstrumentsFilter(0, 1);
    seeds.push_back({"audio-instruments-filter", storedFilterSeedOf(presets, nullptr)});
    presets->releaseRef();
    // Nests at two depths: the loop/sound and rating filters sit directly in the panel, the
    // audio/instrument filter one level further down inside addTrack. The parts are handed over as
    // they are made, and only the panel is released.
    auto* panel = new WzMedia::QuivraFilter;
    panel->addFilter(new WzMedia::LoopSoundFilter(0, 1, 0));
    panel->addFilter(new WzMedia::RatingFilter(2));
    auto* addTrack = new WzMedia::SlimAddTrackFilter;
    addTrack->addFilter(new WzMedia::AudioInstrumentsFilter(1, 0));
    panel->addFilter(addTrack);
    seeds.push_back({"kinds-in-a-panel-filter", storedFilterSeedOf(panel, nullptr)});
    panel->releaseRef();
    return seeds;
}
