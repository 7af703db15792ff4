/*
 * Copies two flags from the stored attributes of an audio track preset into searchable media
 * attributes, driven by one table of key pairs. The table serves twice: registration defines the
 * media keys not yet declared, and extraction later writes under the same keys. An initializer and
 * a terminator bracket the life of the single handler, which the track-template manager lists
 * without owning.
 */
#include "audio/tracks/maudiotracktemplatefilehandler.h"

#include "audio/media/attributedeclarations.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"

namespace
{
struct AttributePair
{
    const char* templateKey;
    const char* mediaKey;
    const char16* displayName;
};
const AttributePair kPairs[] = {
    {"hasAudioInserts", MAudioTrackTemplateFileHandler::kHasAudioInserts, u"hasAudioInserts"},
    {"hasEQ", MAudioTrackTemplateFileHandler::kHasEQ, u"hasEQ"},
};

MAudioTrackTemplateFileHandler* gHandler = nullptr;

FInitializer gHandlerRecord(&MAudioTrackTemplateFileHandler::registerHandler, "MAudioTrackTemplateFileHandler");
FTerminator gHandlerTerminator(&MAudioTrackTemplateFileHandler::releaseInstance,
                               "MAudioTrackTemplateFileHandler");
} // namespace

MAudioTrackTemplateFileHandler* MAudioTrackTemplateFileHandler::instance()
{
    if (!gHandler) gHandler = new MAudioTrackTemplateFileHandler;
    return gHandler;
}

void MAudioTrackTemplateFileHandler::registerHandler()
{
    MTrackTemplatesManager::instance().addHandler(instance());
    WzMedia::AttributeDeclarations& declarations = WzMedia::AttributeDeclarations::instance();
    for (const AttributePair& pair : kPairs)
        if (!declarations.find(pair.mediaKey))
            declarations.registerDefinition(pair.mediaKey, pair.displayName, -1, 1);
}

void MAudioTrackTemplateFileHandler::releaseInstance()
{
    // Reads the pointer directly, since instance() would make a handler just to release it.
    if (!gHandler) return;
    // Unlisted before deletion, or the manager would keep a dangling pointer.
    MTrackTemplatesManager::instance().removeHandler(gHandler);
    delete gHandler;
    gHandler = nullptr;
}

void MAudioTrackTemplateFileHandler::extractAttributes(FPath* /*templateFile*/, FAttributes& templateAttributes,
                                                       WzMedia::IAttributes& mediaAttributes)
{
    for (const AttributePair& pair : kPairs)
    {
        // A key that is absent or unreadable leaves the media attribute untouched instead of
        // writing a false flag.
        if (!templateAttributes.hasAttribute(pair.templateKey)) continue;
        Variant value;
        if (templateAttributes.getValue(pair.templateKey, value) != Veltraxon::kResultOk) continue;
        mediaAttributes.setAttribute(pair.mediaKey, value, kValueType);
    }
}
