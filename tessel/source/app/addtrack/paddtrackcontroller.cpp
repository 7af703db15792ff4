#include "app/addtrack/paddtrackcontroller.h"

#include "app/texts/apptexts.h"
#include "audio/files/audiofile.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"

#include <string>

namespace
{

// The configuration's flag bit cleared before the stored fields are read.
constexpr uint32 kAddTrackFlagsClearedBeforeRead = 0x4;
constexpr int32 kAddTrackFilterMethod = 3;
constexpr const char8* kAddTrackLocation = "Qeb Sound";
constexpr const char8* kAddTrackMediaType = "TrackPreset|Audio";
constexpr const char8* kAddTrackMidiType = "TrackPreset|Midi";
constexpr const char8* kAddTrackInstrumentType = "TrackPreset|Instrument";

WzMedia::MediaBrowserConfiguration* addTrackMakeConfiguration()
{
    auto* configuration = new WzMedia::MediaBrowserConfiguration(PAddTrackController::kConfigurationName);
    configuration->setFlags(kAddTrackFlagsClearedBeforeRead, false);
    {
        auto* defaults = new WzMedia::FilterDefaults;
        auto* categories = new CmLinkedList;
        categories->ownership = 1;
        categories->add(new CmString("MusicalCategory"));
        defaults->setCategories(categories);
        categories->releaseRef();
        configuration->setFilterDefaults(defaults);
        defaults->releaseRef();
    }
    // What the defaults keep is read between the two groups: the second
    // replaces any stored value of its fields.
    configuration->loadFromDefaults();
    configuration->setFlags(0x4000, true);
    configuration->location = kAddTrackLocation;
    configuration->setFlags(0x1 | 0x2, true);
    configuration->setFlags(0x20 | 0x8 | 0x10, false);
    configuration->fixedMediaType = PAddTrackController::kDisplayType;
    configuration->setFlags(0x400, false);
    configuration->setFlags(0x80, true);
    configuration->filterMethod = kAddTrackFilterMethod;
    // The add-track presets of audio, MIDI and instrument tracks, and the
    // browser's empty entry.
    auto* filter = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAnyOf);
    for (const char8* type : {kAddTrackMediaType, kAddTrackMidiType, kAddTrackInstrumentType})
        filter->addCondition("MediaType", Variant(type), WzMedia::Condition::kEquals, false);
    filter->addCondition("FileName", Variant(WzMedia::MediaBrowserController::kEmptyEntry),
                         WzMedia::Condition::kEquals, false);
    configuration->setUserFilter(filter);
    // The filter panel takes the user filter only until its own editor
    // builds one, and the dialog shows no panel to choose another: the
    // presets it lists are restricted by the fixed filter too.
    configuration->setQuery(filter);
    filter->releaseRef();
    return configuration;
}

// The entry of no file that stands for an empty audio track; the filter's
// second condition keeps it.
WzMedia::IMedium* addTrackMakeEmptyEntry()
{
    auto* attributes = new WzMedia::PAttributes;
    attributes->setAttribute("MediaType", Variant(kAddTrackMediaType), 0);
    Veltraxon::String name;
    name.fromUtf8(WzMedia::MediaBrowserController::kEmptyEntry);
    attributes->setAttribute("FileName", Variant(name.text16()), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    attributes->release();
    return medium;
}

void addTrackStartUp()
{
    PAddTrackController::registerDisplayType();
}

const FInitializer gAddTrackStartUp(&addTrackStartUp, "PAddTrackController");

} // namespace

PAddTrackController::PAddTrackController()
    : configuration(addTrackMakeConfiguration()), emptyEntry(addTrackMakeEmptyEntry())
{
    auto* extra = new CmLinkedList;
    extra->ownership = 1;
    auto* entry = static_cast<WzMedia::PMedium*>(emptyEntry);
    entry->retain();
    extra->append(entry);
    configuration->setExtraMedia(extra);
    extra->releaseRef();
}

PAddTrackController::~PAddTrackController()
{
    if (mediaBrowser)
    {
        if (dependsOnList) mediaBrowser->getMediaList()->removeDependent(this);
        mediaBrowser->releaseRef();
    }
    configuration->releaseRef();
    emptyEntry->release();
    if (chosenPreset) chosenPreset->releaseRef();
}

void PAddTrackController::registerDisplayType()
{
    // The dialog's list shows the names alone.
    WzMedia::MediaDefaults::instance().findSpecific(kDisplayType, true)->addToMediaList("FileName", 0);
}

WzMedia::MediaBrowserController* PAddTrackController::getMediaBrowser()
{
    if (!mediaBrowser)
    {
        mediaBrowser = new WzMedia::MediaBrowserController;
        mediaBrowser->setConfiguration(*configuration);
        if (WzMedia::MediaListController* list = mediaBrowser->getMediaList())
        {
            list->addDependent(this);
            dependsOnList = true;
            // Without a preset chosen last time, the empty track is chosen
            // once its row arrives, so that OK alone adds one.
            CmLinkedList* chosen = configuration->getSelectedMedia();
            if (!chosen || chosen->count() == 0)
            {
                emptyEntry->addRef();
                list->addPending(emptyEntry);
            }
        }
    }
    return mediaBrowser;
}

CmObject* PAddTrackController::queryValue(const char8* name)
{
    // The browser stays the controller's own: no reference for the caller
    // (the view builder gives back only its interface query's).
    if (!name || std::string(name) != "mediaBrowser") return FController::queryValue(name);
    return getMediaBrowser();
}

UView* PAddTrackController::verifyView(UView* view, FViewNode* node)
{
    if (!firstView) firstView = view;
    return FController::verifyView(view, node);
}

void PAddTrackController::takeSelection()
{
    if (!mediaBrowser) return;
    // What the inspector shows is what the dialog answers: a click the idle
    // pass has not handed on yet counts too.
    mediaBrowser->getMediaList()->doIdleWork();
    auto* inspector = dynamic_cast<WzMedia::InspectorController*>(mediaBrowser->getInspector());
    WzMedia::IMedium* medium = inspector ? inspector->getMedium() : nullptr;
    WzMedia::IAttributes* info = medium ? medium->getInfo() : nullptr;
    if (!info) return;
    Variant path;
    auto* file = info->getAttribute("FilePath", path) == 0 && path.getKind() == Variant::kObject
                     ? static_cast<FPath*>(CmObject::castFromUnknown(path.object, "FPath"))
                     : nullptr;
    if (file)
    {
        if (chosenPreset) chosenPreset->releaseRef();
        chosenPreset = static_cast<FPath*>(file->clone());
        return;
    }
    Variant name;
    Veltraxon::String text;
    if (info->getAttribute("FileName", name) == 0 && text.fromVariant(name) &&
        utf8Of(text) == WzMedia::MediaBrowserController::kEmptyEntry)
        emptyTrack = 1;
}

bool PAddTrackController::notify(FMessage& message)
{
    if (message.isMessage("Before Close")) takeSelection();
    WzMedia::MediaBrowserController* browser = getMediaBrowser();
    return browser->notify(message);
}

void PAddTrackController::update(CmObject* subject, int32 code)
{
    if (code == WzMedia::MediaBrowserController::kMediumOpened && mediaBrowser &&
        subject == mediaBrowser->getMediaList())
    {
        // As OK closes it: confirmed, then closed once the list's own
        // handling has returned.
        if (UWindow* window = firstView ? firstView->getWindow() : nullptr)
        {
            FMessage ok("modal ok");
            window->notify(ok);
            if (auto* modal = dynamic_cast<UModalDialog*>(window))
                modal->setModalAnswer(UModalDialog::kOkTag);
            UWindow::deferClose(window);
        }
        return;
    }
    FController::update(subject, code);
}

bool PAddTrackController::runAddTrackDialog(FPath*& preset, bool& emptyTrack)
{
    auto* controller = new PAddTrackController;
    const bool confirmed = UStandardDialog::runModal(kTemplateName, static_cast<IController*>(controller), 0,
                                                     ArrangeTexts::addTrack.getText());
    if (confirmed)
    {
        preset = controller->chosenPreset;
        if (preset) preset->retain();
        emptyTrack = controller->emptyTrack != 0;
    }
    controller->releaseRef();
    return confirmed;
}
