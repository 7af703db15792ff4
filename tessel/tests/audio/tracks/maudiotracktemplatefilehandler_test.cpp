// Audio track presets in the media database: their media type, the two
// flags copied from a preset's attributes into searchable attributes (kept
// through the attribute set's stored form), and the start-up registration.

#include "audio/tracks/maudiotracktemplatefilehandler.h"

#include "audio/media/attributedeclarations.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

namespace
{
using TemplateHandler = MAudioTrackTemplateFileHandler;

// The media attributes of a preset whose template holds `fill`, after a
// round trip through the attribute set's stored form.
template <class Fill>
WzMedia::PAttributes* indexTrackPreset(Fill fill)
{
    auto* templateAttributes = new FAttributes;
    fill(*templateAttributes);
    WzMedia::PAttributes media;
    TemplateHandler::instance()->extractAttributes(nullptr, *templateAttributes, media);
    templateAttributes->releaseRef();
    auto* stored = new FAttributes;
    EXPECT_TRUE(media.storeAttributes(*stored));
    auto* restored = new WzMedia::PAttributes;
    EXPECT_TRUE(restored->restoreAttributes(*stored));
    stored->releaseRef();
    return restored;
}

int64 mediaIntOf(WzMedia::PAttributes& media, const char* key)
{
    Variant value;
    if (media.getAttribute(key, value) != Veltraxon::kResultOk) return -1;
    return value.getKind() == Variant::kInteger ? value.intValue : -2;
}
} // namespace

TEST(MAudioTrackTemplateFileHandler, CopiesOnlyTheFlagsATemplateHolds)
{
    EXPECT_STREQ(TemplateHandler::instance()->getMediaType(), "TrackPreset|Audio");

    // Inserts but no "hasEQ": the EQ flag stays unset in the database.
    WzMedia::PAttributes* inserts = indexTrackPreset([](FAttributes& a) { a.setInt("hasAudioInserts", 1); });
    EXPECT_EQ(mediaIntOf(*inserts, "TrackTemplateHasAudioInserts"), 1);
    EXPECT_FALSE(inserts->hasAttribute("TrackTemplateHasEQ"));
    inserts->releaseRef();
    // Set with the handler's value type.
    auto* templateAttributes = new FAttributes;
    templateAttributes->setInt("hasEQ", 1);
    WzMedia::PAttributes direct;
    TemplateHandler::instance()->extractAttributes(nullptr, *templateAttributes, direct);
    templateAttributes->releaseRef();
    uint32 flags = 0;
    ASSERT_EQ(direct.getAttributeFlags("TrackTemplateHasEQ", flags), Veltraxon::kResultOk);
    EXPECT_EQ(flags, TemplateHandler::kValueType);

    // Both, one of them false: a stored false is a value, not a missing key.
    WzMedia::PAttributes* both = indexTrackPreset(
        [](FAttributes& a)
        {
            a.setInt("hasAudioInserts", 0);
            a.setInt("hasEQ", 1);
        });
    EXPECT_EQ(mediaIntOf(*both, "TrackTemplateHasAudioInserts"), 0);
    EXPECT_EQ(mediaIntOf(*both, "TrackTemplateHasEQ"), 1);
    both->releaseRef();

    // Nothing of either: nothing is written.
    WzMedia::PAttributes* none = indexTrackPreset([](FAttributes& a) { a.setString("Name", "Vocals"); });
    EXPECT_EQ(none->countAttributes(), 0);
    none->releaseRef();
}

TEST(MAudioTrackTemplateFileHandler, RegistrationListsTheHandlerAndDefinesMissingAttributesOnce)
{
    WzMedia::AttributeDeclarations& registry = WzMedia::AttributeDeclarations::instance();
    registry.unregisterDefinition(TemplateHandler::kHasEQ);
    registry.unregisterDefinition(TemplateHandler::kHasAudioInserts);
    // A definition the registry has already is kept as it is.
    ASSERT_TRUE(registry.registerDefinition(TemplateHandler::kHasAudioInserts, u"known", 4, 0));
    TemplateHandler::registerHandler();
    TemplateHandler::registerHandler();

    MTrackTemplatesManager& manager = MTrackTemplatesManager::instance();
    EXPECT_EQ(manager.findHandler("TrackPreset|Audio"), TemplateHandler::instance());
    const int32 listed = manager.countHandlers();
    TemplateHandler::registerHandler();
    EXPECT_EQ(manager.countHandlers(), listed);

    const WzMedia::AttributeDeclaration* eq = registry.find("TrackTemplateHasEQ");
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->displayName, u"hasEQ");
    EXPECT_EQ(eq->column, -1);
    EXPECT_EQ(eq->internal, 1);
    const WzMedia::AttributeDeclaration* inserts = registry.find("TrackTemplateHasAudioInserts");
    ASSERT_NE(inserts, nullptr);
    EXPECT_EQ(inserts->displayName, u"known");
    EXPECT_EQ(inserts->column, 4);
    // Put back as the start-up left it.
    registry.unregisterDefinition(TemplateHandler::kHasAudioInserts);
    TemplateHandler::registerHandler();
    EXPECT_EQ(registry.find("TrackTemplateHasAudioInserts")->internal, 1);
}
