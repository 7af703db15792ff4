// A value column's filter as projects and browser configurations store it,
// read back from an archive document: its conditions are made from the
// stored values, one each with the stored attribute and operator; it is
// tested against a few media and written and read again, which must give
// the same values and a filter that decides alike.
#include "audio/media/pattributes.h"
#include "audio/media/valuelistfilter.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

namespace
{
WzMedia::ValueListFilter* valueListRead(FStream* stream)
{
    FXmlArchive archive(stream, false);
    if (!archive.read("Filters")) return nullptr;
    CmObject* root = archive.getRoot("filter", "WzMedia::ValueListFilter");
    return static_cast<WzMedia::ValueListFilter*>(root);
}

// One condition per value, each with the filter's attribute and operator.
void valueListCheck(WzMedia::ValueListFilter& filter)
{
    if (filter.countFilters() != filter.countValues()) std::abort();
    for (int32 i = 0; i < filter.countFilters(); ++i)
    {
        WzMedia::Filter* member = filter.getFilter(i);
        if (!member || !member->isA("WzMedia::Condition")) std::abort();
        if (static_cast<WzMedia::Condition*>(member)->op != filter.op) std::abort();
    }
}

WzMedia::ValueListFilter* valueListAgain(WzMedia::ValueListFilter* filter)
{
    FMemoryStream written;
    {
        FXmlArchive archive(&written, true);
        archive.addRoot("filter", filter);
        if (!archive.write("Filters")) return nullptr;
    }
    written.seek(0, 0, nullptr);
    WzMedia::ValueListFilter* read = valueListRead(&written);
    // What the program writes, it reads back.
    if (!read) std::abort();
    return read;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 0x7FFFFFFF) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    WzMedia::ValueListFilter* filter = valueListRead(stream);
    stream->releaseRef();
    if (!filter) return 0;
    valueListCheck(*filter);
    WzMedia::PAttributes media[3];
    media[0].setAttribute("MusicalStyle", Variant("Rock"), 0);
    media[1].setAttribute("MusicalCharacter", Variant(u"Warm|Dark"), 0);
    media[2].setAttribute("MediaRating", Variant(int64(3)), 0);
    for (auto& medium : media) filter->matches(&medium);

    WzMedia::ValueListFilter* once = valueListAgain(filter);
    filter->releaseRef();
    if (!once) return 0;
    valueListCheck(*once);
    WzMedia::ValueListFilter* twice = valueListAgain(once);
    if (!twice) std::abort();
    if (twice->countValues() != once->countValues() || twice->op != once->op || twice->type != once->type)
        std::abort();
    for (auto& medium : media)
        if (once->matches(&medium) != twice->matches(&medium)) std::abort();
    twice->releaseRef();
    once->releaseRef();
    return 0;
}
