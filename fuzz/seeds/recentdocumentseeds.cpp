// Seeds of the recent-document harness, the form byte first: the binary form
// and the settings file as the list writes them, with entries that exist, one
// that does not, and an empty list.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "gui/application/grecentdocumentpaths.h"
#include "recentdocuments/recentdocuments.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

using namespace RecentDocumentFuzzing;

// Puts the form byte in front of a body made by recentBinaryOf or recentSettingsOf, so the byte
// and the body have to be paired correctly by the caller.
Seeds::Bytes recentWithForm(Form form, const Seeds::Bytes& body)
{
    Seeds::Bytes bytes{static_cast<uint8_t>(form)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The caller gets the reference from new and must release it. Without entries the list is returned
// just as constructed.
GRecentDocumentPaths* recentList(bool withEntries)
{
    auto* list = new GRecentDocumentPaths;
    if (!withEntries) return list;
    for (const char* native : {"/tmp/gone-recent-seed.doc", "/tmp", "/"})
    {
        // Each path is made as a file path, including "/tmp" and "/", which name directories.
        FNPath path = FNPath::fromNative(native, FPath::kFile);
        list->add(&path);
    }
    return list;
}

// The list is only borrowed. The stream's content is copied out before the stream is released, and
// the inner scope has ended the archive by then.
Seeds::Bytes recentBinaryOf(GRecentDocumentPaths& list)
{
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        list.writeBinary(archive);
    }
    Seeds::Bytes bytes = Seeds::contentOf(*stream);
    stream->releaseRef();
    return bytes;
}

Seeds::Bytes recentSettingsOf(GRecentDocumentPaths& list)
{
    auto* state = new FAttributes;
    // The list is first stored as attributes, and these are then written as an XML document under
    // kRoot. The attribute list therefore has to live until the archive is done.
    list.storeAttributes(*state);
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        archive.writeDocument(kRoot, *state);
    }
    Seeds::Bytes bytes = Seeds::contentOf(*stream);
    stream->releaseRef();
    state->releaseRef();
    return bytes;
}

} // namespace

QUIVRA_SEEDS(recentdocuments)
{
    std::vector<Seeds::Seed> seeds;
    for (bool entries : {true, false})
    {
        // One list serves both forms, so the binary and the settings seed of a pass describe the
        // same entries. Neither helper releases it, which is why that happens at the end of the
        // pass.
        GRecentDocumentPaths* list = recentList(entries);
        // The filled pass yields "binary" and "settings", the other "binary_empty" and
        // "settings_empty", which keeps the four names distinct.
        const std::string suffix = entries ? "" : "_empty";
        seeds.push_back({"binary" + suffix, recentWithForm(kBinary, recentBinaryOf(*list))});
        seeds.push_back({"settings" + suffix, recentWithForm(kSettings, recentSettingsOf(*list))});
        list->releaseRef();
    }
    return seeds;
}
