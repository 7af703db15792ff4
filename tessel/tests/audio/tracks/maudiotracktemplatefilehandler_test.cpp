// Audio track presets in the media database: their media type, the two
// flags copied from a preset's attributes into searchable attributes (kept
// through the attribute set's stored form), and the start-up registration.

#include "audio/tracks/maudiotracktemplatefilehandler.h"

#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

namespace
{
using Handler = MAudioTrackTemplateFileHandler;

// The media attributes of a preset whose template holds `fill`, after a
// round trip through the attribute set's stored form.
template <class Fill>
WzMedia::PAttributes* indexPreset(Fill fill)
{
    auto* templateAttributes = new FAttributes;
    fill(*templateAttributes);
    WzMedia::PAttributes media;
    Handler::instance()->extractAttributes(nullptr, *templateAttributes, media);
    templateAttributes->releaseRef();
    auto* stored = new FAttributes;
    EXPECT_TRUE(media.storeAttributes(*stored));
    auto* restored = new WzMedia::PAttributes;
    EXPECT_TRUE(restored->restoreAttributes(*stored));
    stored->releaseRef();
    return restored;
}

int64 intOf(WzMedia::PAttributes& media, const char* key)
{
    Variant value;
    if (media.getAttribute(key, value) != Veltraxon::kResultOk) return -1;
    return value.getKind() == Variant::kInteger ? value.intValue : -2;
}
} // namespace

TEST(MAudioTrackTemplateFileHandler, CopiesOnlyTheFlagsATemplateHolds)
{
    EXPECT_STREQ(Handler::instance()->getMediaType(), "TrackPreset|Audio");

    // Inserts but no "hasEQ": the EQ flag stays unset in the database.
    WzMedia::PAttributes* inserts = indexPreset([](FAttributes& a) { a.setInt("hasAudioInserts", 1); });
    EXPECT_EQ(intOf(*inserts, "TrackTemplateHasAudioInserts"), 1);
    EXPECT_FALSE(inserts->hasAttribute("TrackTemplateHasEQ"));
    uint32 flags = 0;
    ASSERT_EQ(inserts->getAttributeFlags("TrackTemplateHasAudioInserts", flags), Veltraxon::kResultOk);
    EXPECT_EQ(flags, Handler::kValueType);
    inserts->releaseRef();

    // Both, one of them false: a stored false is a value, not a missing key.
    WzMedia::PAttributes* both = indexPreset(
        [](FAttributes& a)
        {
            a.setInt("hasAudioInserts", 0);
            a.setInt("hasEQ", 1);
        });
    EXPECT_EQ(intOf(*both, "TrackTemplateHasAudioInserts"), 0);
    EXPECT_EQ(intOf(*both, "TrackTemplateHasEQ"), 1);
    both->releaseRef();

    // Nothing of either: nothing is written.
    WzMedia::PAttributes* none = indexPreset([](FAttributes& a) { a.setString("Name", "Vocals"); });
    EXPECT_EQ(none->countAttributes(), 0);
    none->releaseRef();
}

TEST(MAudioTrackTemplateFileHandler, RegistrationListsTheHandlerAndDefinesMissingAttributesOnce)
{
    WzMedia::AttributeRegistry& registry = WzMedia::AttributeRegistry::instance();
    registry.unregisterDefinition(Handler::kHasEQ);
    registry.unregisterDefinition(Handler::kHasAudioInserts);
    // A definition the registry has already is kept as it is.
    ASSERT_TRUE(registry.registerDefinition(Handler::kHasAudioInserts, u"known", 4, 0));
    Handler::registerHandler();
    Handler::registerHandler();

    MTrackTemplatesManager& manager = MTrackTemplatesManager::instance();
    EXPECT_EQ(manager.findHandler("TrackPreset|Audio"), Handler::instance());
    const int32 listed = manager.countHandlers();
    Handler::registerHandler();
    EXPECT_EQ(manager.countHandlers(), listed);

    const WzMedia::AttributeRegistry::Definition* eq = registry.find("TrackTemplateHasEQ");
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->displayName, u"hasEQ");
    EXPECT_EQ(eq->column, -1);
    EXPECT_EQ(eq->internal, 1);
    const WzMedia::AttributeRegistry::Definition* inserts = registry.find("TrackTemplateHasAudioInserts");
    ASSERT_NE(inserts, nullptr);
    EXPECT_EQ(inserts->displayName, u"known");
    EXPECT_EQ(inserts->column, 4);
    // Put back as the start-up left it.
    registry.unregisterDefinition(Handler::kHasAudioInserts);
    Handler::registerHandler();
    EXPECT_EQ(registry.find("TrackTemplateHasAudioInserts")->internal, 1);
}
