// Seeds of the preset meta info harness: documents the preset medium writes,
// with every value type, both flags, escaped and non-ASCII text.
#include "seeds/seeds.h"

#include "audio/media/pattributes.h"
#include "audio/plugins/presets/qebpresetmedium.h"

namespace
{

// The callback is a plain function pointer, so only lambdas without captures can be passed. It
// fills the attribute list of a new medium, and the medium then turns that list into text.
Seeds::Bytes documentOf(void (*fill)(WzMedia::PAttributes&))
{
    auto* medium = new QebPresetMedium;
    fill(*medium->getAttributes());
    // The text is copied into bytes while the medium is still held; after the release below, the
    // medium must not be used.
    const Seeds::Bytes bytes = Seeds::bytesOf(medium->metaInfoText());
    medium->release();
    return bytes;
}

} // namespace

QUIVRA_SEEDS(presetmetainfo)
{
    std::vector<Seeds::Seed> seeds;
    // An empty callback leaves the document with only what a new medium writes by itself.
    seeds.push_back({"type-only", documentOf([](WzMedia::PAttributes&) {})});
    seeds.push_back({"values", documentOf(
                                   [](WzMedia::PAttributes& attributes)
                                   {
                                       // The int64 cast settles which Variant constructor is
                                       // taken; 0.25 below goes in as a double and the id as text.
                                       attributes.setAttribute("rating", Variant(int64(3)), 0);
                                       attributes.setAttribute("gain", Variant(0.25), WzMedia::kHidden);
                                       attributes.setAttribute("QEB3UniqueID",
                                                               Variant("0A1B2C3D4E5F60718293A4B5C6D7E8F9"),
                                                               WzMedia::kHidden | WzMedia::kWriteProtected);
                                   })});
    seeds.push_back(
        {"escaped", documentOf(
                        [](WzMedia::PAttributes& attributes)
                        {
                            // One value mixes markup characters, a quote, a dollar sign, a caret,
                            // a backquote and a line break, so the writer's escaping shows in a
                            // single attribute.
                            attributes.setAttribute("comment", Variant("a&b $ <c> \"d\" ^`\r\n"), 0);
                            attributes.setAttribute("author", Variant(u"Zoë ✓"), WzMedia::kWriteProtected);
                        })});
    return seeds;
}
