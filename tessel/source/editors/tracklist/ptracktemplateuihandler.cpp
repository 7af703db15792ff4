/*
 * Offers "Create Track" for media items that describe a track preset or an instrument plug-in
 * preset, and carries it out. canHandle reads a medium's attributes and passes them to
 * handlesAttributes for the decision. appendContextMenu then adds the command, and handleCommand
 * recognises it by the same category and name strings, so the two must change together. The tracks
 * of the whole selection are gathered in one list before anything is added to the project. install
 * puts a single handler into the media registry.
 */
#include "editors/tracklist/ptracktemplateuihandler.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/menus/umenu.h"
#include "model/root/mproject.h"
#include "model/tracks/itracktemplatehook.h"

#include <cstring>
#include <string>

using namespace Veltraxon;

namespace
{

// Null attributes, a missing key and a value that is no string all give empty text, so callers can
// compare the result without handling errors.
std::string trackTemplateAttributeText(WzMedia::IAttributes* attributes, const char* key)
{
    Variant value;
    if (!attributes || attributes->getAttribute(key, value) != kResultOk) return {};
    if (value.getKind() == Variant::kString8 && value.string8) return value.string8;
    if (value.getKind() == Variant::kString16 && value.string16)
    {
        String wide(value.string16);
        return wide.text8() ? wide.text8() : "";
    }
    return {};
}

bool trackTemplateStartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix simply compares unequal: "Track" does not start with
    // "TrackPreset".
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

tresult PTrackTemplateUIHandler::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, WzMedia::IMediaUIHandler::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMediaUIHandler*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool PTrackTemplateUIHandler::handlesAttributes(WzMedia::IAttributes* attributes)
{
    const std::string type = trackTemplateAttributeText(attributes, "MediaType");
    if (trackTemplateStartsWith(type, "TrackPreset")) return true;
    // The preset type must match in full, while the category needs only its beginning:
    // "InstrumentX" passes and "Fx" does not.
    return type == "QebPreset" &&
           trackTemplateStartsWith(trackTemplateAttributeText(attributes, "PlugInCategory"), "Instrument");
}

bool PTrackTemplateUIHandler::canHandle(FUnknown* medium)
{
    if (!medium) return false;
    void* found = nullptr;
    if (medium->queryInterface(WzMedia::IMedium::iid, &found) != kResultOk || !found) return false;
    auto* media = static_cast<WzMedia::IMedium*>(found);
    // Decided before the release below, so that the medium's reference is still held while its
    // attributes are read.
    const bool handled = handlesAttributes(media->getInfo());
    media->release();
    return handled;
}

void PTrackTemplateUIHandler::appendContextMenu(FUnknown*, UMenu* menu)
{
    if (!menu || !MProject::instance()->getRoot()) return;
    // Only the title is translated; the category and name stay fixed because handleCommand
    // compares them literally.
    if (UCommandMenuItem* item = menu->addCommand("Media", "Create Track", -1))
        item->setTitle(UTranslatedString(u"Create Track").getText());
}

tresult PTrackTemplateUIHandler::handleCommand(WzMedia::PMediaSelection* selection, const char* category,
                                               const char* name, bool checkOnly)
{
    if (!category || !name || std::strcmp(category, "Media") != 0) return kResultFalse;
    if (std::strcmp(name, "Open") != 0 && std::strcmp(name, "Create Track") != 0) return kResultFalse;
    if (!MProject::instance()->getRoot()) return kResultFalse;
    CmLinkedList* made = nullptr;
    // A null selection skips the loop and ends as not handled.
    for (int32 i = 0; selection && i < selection->countItems(); ++i)
    {
        CmObject* object = selection->getItemObject(i);
        if (!object) continue;
        // A check succeeds at the first item that yields an object, before a list is made or a
        // track created.
        if (checkOnly) return kResultOk;
        if (!made)
        {
            made = new CmLinkedList;
            made->ownership = 1;
        }
        TrackTemplateHooks::createTracks(object, made, false);
    }
    if (made && made->count() > 0)
    {
        MTrackTemplatesManager::performAddTracks(made);
        return kResultOk;
    }
    // Reached when the hooks added nothing; the list is still this method's to release.
    if (made) made->releaseRef();
    return kResultFalse;
}

namespace TrackPresetCreation
{

void install()
{
    static bool installed = false;
    if (installed) return;
    // Later calls return above, so the handler is not registered twice.
    installed = true;
    auto* handler = new PTrackTemplateUIHandler;
    WzMedia::PMediaRegistry::instance().addMediaUIHandler(handler);
    // Gives up this function's own reference; the handler must not be used after this line.
    handler->release();
}

} // namespace TrackPresetCreation
