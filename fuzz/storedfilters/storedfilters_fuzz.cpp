// Filters and filter defaults as browser configurations and projects store
// them, read back from an archive document: the objects are made by their
// stored class names (the rating, loop/sound and audio/instrument filters
// among them), tested against a few media, and written and read again,
// which must give a filter that decides alike.
#include "audio/media/filterdefaults.h"
#include "audio/media/kindfilters.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

namespace
{
void storedFiltersMedia(WzMedia::PAttributes (&media)[4])
{
    media[0].setAttribute("MediaType", Variant("Audio"), 0);
    media[0].setAttribute("FileName", Variant("Kick 808.wav"), 0);
    media[0].setAttribute("MediaRating", Variant(int64(4)), 0);
    media[1].setAttribute("MediaType", Variant(u"MidiLoop"), 0);
    media[1].setAttribute("MusicalTempo", Variant(120.0), 0);
    media[2].setAttribute("MediaType", Variant("QebPreset"), 0);
    media[2].setAttribute("PlugInCategory", Variant("Synth|Instrument"), 0);
    media[3].setAttribute("MediaType", Variant("TrackPreset|Audio"), 0);
    media[3].setAttribute("MediaRating", Variant(int64(2)), 0);
}

WzMedia::Filter* storedFiltersRead(FStream* stream)
{
    FXmlArchive archive(stream, false);
    if (!archive.read("Filters")) return nullptr;
    CmObject* root = archive.getRoot("filter", "WzMedia::Filter");
    if (CmObject* defaults = archive.getRoot("defaults", "WzMedia::FilterDefaults"))
    {
        auto* held = static_cast<WzMedia::FilterDefaults*>(defaults);
        held->findCategoryDefaults("MusicalCharacter");
        held->categoryIds();
        defaults->releaseRef();
    }
    return static_cast<WzMedia::Filter*>(root);
}

// The filter written and read again. False when the archive refuses to
// write it (nesting beyond what it can read back); a written document that
// does not read back is a fault.
bool storedFiltersAgain(WzMedia::Filter* filter, WzMedia::Filter*& read)
{
    read = nullptr;
    FMemoryStream written;
    {
        FXmlArchive archive(&written, true);
        archive.addRoot("filter", filter);
        if (!archive.write("Filters")) return false;
    }
    written.seek(0, 0, nullptr);
    read = storedFiltersRead(&written);
    if (!read) std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 0x7FFFFFFF) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    WzMedia::Filter* filter = storedFiltersRead(stream);
    stream->releaseRef();
    if (!filter) return 0;
    WzMedia::PAttributes media[4];
    storedFiltersMedia(media);
    for (auto& medium : media) filter->matches(&medium);

    // What the program writes, it reads back deciding alike (the first
    // writing may round numbers the input spelled out longer).
    WzMedia::Filter* once = nullptr;
    const bool written = storedFiltersAgain(filter, once);
    filter->releaseRef();
    if (!written) return 0;
    WzMedia::Filter* twice = nullptr;
    if (!storedFiltersAgain(once, twice)) std::abort();
    for (auto& medium : media)
        if (once->matches(&medium) != twice->matches(&medium)) std::abort();
    twice->releaseRef();
    once->releaseRef();
    return 0;
}
