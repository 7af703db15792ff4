// Seeds of the colour set and theme harness: a set's binary form and both
// attribute forms of a set and of a theme, each behind the byte that picks
// the reader.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolortheme.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// The bytes are taken by value, so putting the kind in front does not touch the caller's copy.
Seeds::Bytes colorSetSeedBehind(uint8_t kind, Seeds::Bytes bytes)
{
    bytes.insert(bytes.begin(), kind);
    return bytes;
}

// The object is asked for its attributes once, and both forms are written from that same list, so
// the binary and the XML seed hold the same content. Their names share the given prefix.
void colorSetSeedForms(const char* name, uint8_t kind, CmObject& object, std::vector<Seeds::Seed>& seeds)
{
    auto* attributes = new FAttributes;
    object.storeAttributes(*attributes);
    {
        FMemoryStream stream;
        {
            // The archive ends with this scope, before the stream's bytes are taken.
            FNewArchive archive(&stream, true);
            attributes->saveToStream(archive);
        }
        seeds.push_back({std::string(name) + "-binary", colorSetSeedBehind(kind, Seeds::contentOf(stream))});
    }
    {
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.writeDocument("ColorSet", *attributes);
        }
        seeds.push_back({std::string(name) + "-xml", colorSetSeedBehind(kind, Seeds::contentOf(stream))});
    }
    attributes->releaseRef();
}

} // namespace

QUIVRA_SEEDS(colorsets)
{
    std::vector<Seeds::Seed> seeds;
    UColorSet set(u"Track Colors");
    set.insertColor(u"Red", UColor(0xFF0000u), -1);
    set.insertColor(u"Gr\u00fcn", UColor(0x00FF00u), -1);
    set.insertColor(u"", UColor(0x0000FFu), -1);
    // An empty name next to an ordinary one and one with a non-ASCII letter.
    set.storeAsDefault();
    // The default is stored while the set still has three colours. Removing one afterwards makes
    // the current colours differ from the default, and swapping the two lines would make them
    // equal again.
    set.removeColor(2);
    set.setFixedSize(true);
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            set.writeBinary(archive);
        }
        seeds.push_back({"set-binary-form", colorSetSeedBehind(0, Seeds::contentOf(stream))});
    }
    // A set that is never filled, for the form without any colours.
    UColorSet empty;
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            empty.writeBinary(archive);
        }
        seeds.push_back({"set-binary-empty", colorSetSeedBehind(0, Seeds::contentOf(stream))});
    }
    {
        // A damaged count far beyond what the stream holds.
        FMemoryStream stream;
        // Written straight to the stream, since a real set could not give this count. The count
        // word claims 4294967295 colours, but only one name and one value follow.
        FString(u"Damaged").writeBinary(stream);
        stream.writeInt32u(0xFFFFFFFFu);
        FString(u"Only").writeBinary(stream);
        stream.writeInt32u(0x00FF00u);
        seeds.push_back({"set-binary-huge-count", colorSetSeedBehind(0, Seeds::contentOf(stream))});
    }
    // The same set as in the first binary seed, now through its attributes and behind kind 1. Kind
    // 0 stands for the set's own binary form, and the theme below uses 2.
    colorSetSeedForms("set-attributes", 1, set, seeds);
    UColorTheme theme(u"Skin");
    // The first two channels lie above 1 and below 0, while the Knobs item stays within that
    // range.
    theme.findItem("scheme.frame", true)->setChannels(1.5f, -0.2f, 0.5f);
    theme.findItem("Knobs", true)->setChannels(1.0f, 0.5f, 0.0f);
    colorSetSeedForms("theme-attributes", 2, theme, seeds);
    return seeds;
}
