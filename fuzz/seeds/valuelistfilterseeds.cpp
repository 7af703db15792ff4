// Seeds of the value-list filter harness: a character column's filter (all
// of its values, "contains"), a style column's (any, equals) with a 16-bit
// value, a number column's, and one without values, as a project stores
// them.
#include "seeds/seeds.h"

#include "audio/media/valuelistfilter.h"
#include "base/streams/fmemorystream.h"
#include "base/values/cmvariant.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

Seeds::Bytes valueListSeedOf(CmObject* filter)
{
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot("filter", filter);
        archive.write("Filters");
    }
    return Seeds::contentOf(stream);
}

WzMedia::ValueListFilter* valueListSeedFilter(int32 combination, const char* id, int32 op,
                                              std::initializer_list<CmVariant*> values)
{
    auto* filter = new WzMedia::ValueListFilter(combination);
    filter->attribId = Veltraxon::String(id);
    filter->op = op;
    for (CmVariant* value : values)
    {
        filter->addValue(value);
        value->releaseRef();
    }
    return filter;
}

} // namespace

QUIVRA_SEEDS(valuelistfilter)
{
    std::vector<Seeds::Seed> seeds;
    const struct
    {
        const char* name;
        WzMedia::ValueListFilter* filter;
    } made[] = {
        {"character-column",
         valueListSeedFilter(0, "MusicalCharacter", 5, {new CmVariant("Warm"), new CmVariant("Dark")})},
        {"style-column", valueListSeedFilter(1, "MusicalStyle", 0,
                                             {new CmVariant("Rock"), new CmVariant(u"M\u00fcnchner Schule")})},
        {"rating-column", valueListSeedFilter(1, "MediaRating", 0, {new CmVariant(int64(3)), new CmVariant(int64(5))})},
        {"empty-column", valueListSeedFilter(1, "MusicalInstrument", 5, {})},
    };
    for (const auto& each : made)
    {
        seeds.push_back({each.name, valueListSeedOf(each.filter)});
        each.filter->releaseRef();
    }
    return seeds;
}
