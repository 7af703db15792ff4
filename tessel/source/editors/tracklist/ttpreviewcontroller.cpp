/*
 * Auditions track presets and instrument presets in a browser pane: a medium is loaded into a
 * preview context and heard through the MIDI inputs or through a MIDI file played into the
 * context's channel. setMedia filters what it is given through the subclass's castMedium and keeps
 * references, and reload turns the first one into something the context can load. Changes to the
 * pane's values arrive in valueChanged, which starts or stops the file, asks for a path or
 * reloads. Values are made by getObject on first request, so code that must not create one asks
 * the base class instead. An idle message ends a finished file and puts out the activity lamp.
 */
#include "editors/tracklist/ttpreviewcontroller.h"

#include "audio/plugins/presets/mediadialogs.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/controller/ucontroller.h"
#include "gui/files/ufileselector.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"
#include "midi/channel/pmidichannel.h"
#include "midi/preview/pmidifile.h"
#include "midi/preview/previewcontext.h"
#include "midi/preview/psmfpreviewer.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "transport/transport/tgtransport.h"

#include <cmath>
#include <cstring>
#include <string>

namespace WzMedia
{

namespace
{

const UTranslatedString ttPreviewSelectMidiFile("Select MIDI File");

// Matches the short or the namespace-qualified class name exactly; a null name matches nothing.
bool ttPreviewNameIs(const char* name, const char* one, const char* other)
{
    return name && (std::strcmp(name, one) == 0 || std::strcmp(name, other) == 0);
}

// Position used to time the activity lamp; 0.0 when there is no transport.
double ttPreviewPlayPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getPlayPosition() : 0.0;
}

} // namespace

// No factory function here, because castMedium is pure virtual and the class cannot be
// instantiated; the three kinds below each supply one.
FClass TTPreviewController::classRecord("WzMedia::TTPreviewController", &CmObject::classRecord, nullptr,
                                        sizeof(TTPreviewController), 1);
FClass TTMidiPreviewController::classRecord(
    "WzMedia::TTMidiPreviewController", &TTPreviewController::classRecord,
    []() -> CmObject* { return new TTMidiPreviewController; }, sizeof(TTMidiPreviewController), 1);
FClass TTInstrumentPreviewController::classRecord(
    "WzMedia::TTInstrumentPreviewController", &TTPreviewController::classRecord,
    []() -> CmObject* { return new TTInstrumentPreviewController; }, sizeof(TTInstrumentPreviewController),
    1);
FClass TTQebPresetPreviewController::classRecord(
    "WzMedia::TTQebPresetPreviewController", &TTPreviewController::classRecord,
    []() -> CmObject* { return new TTQebPresetPreviewController; }, sizeof(TTQebPresetPreviewController), 1);

// Tests for exactly this class, while isA also accepts the names of its base classes.
bool TTPreviewController::isTypeOf(const char* name) const
{
    return ttPreviewNameIs(name, "TTPreviewController", "WzMedia::TTPreviewController");
}

bool TTPreviewController::isA(const char* name) const
{
    return ttPreviewNameIs(name, "TTPreviewController", "WzMedia::TTPreviewController") ||
           PPreviewControllerBase::isA(name);
}

TTPreviewController::TTPreviewController(PreviewContext* context) : context(context)
{
    // Idle messages reach notify from here on; the destructor has to undo this registration.
    UController::instance().addIdleClient(this);
}

// The order matters. Idle calls end first, so notify cannot run on a half-released object. The
// previewer is stopped while the context whose channel it plays into still exists, and
// detachActivity needs the context to remove this object as a dependent, so the context is
// released after both.
TTPreviewController::~TTPreviewController()
{
    UController::instance().removeIdleClient(this);
    releasePreviewer();
    detachActivity();
    if (context) context->releaseRef();
    releaseMedia();
    if (midiFile) midiFile->releaseRef();
}

void TTPreviewController::setContainer(IPreviewContainer* given)
{
    // The lamp lives in the old pane's values.
    if (given != getContainer()) detachActivity();
    // Comes last, since the test above compares with the container still stored in the base.
    PPreviewControllerBase::setContainer(given);
}

// Undoes what getObject set up for "activity". The proxy's target is cleared only if it is still
// this context's value, and the null pointer afterwards makes a second call harmless, as when the
// destructor follows a change of pane.
void TTPreviewController::detachActivity()
{
    if (!activityProxy) return;
    if (context)
    {
        if (activityProxy->getTarget() == &context->getActivityValue()) activityProxy->setTarget(nullptr);
        context->getActivityValue().removeDependent(this);
    }
    activityProxy = nullptr;
}

void TTPreviewController::releaseMedia()
{
    for (CmObject* medium : media)
        medium->releaseRef();
    // Emptying the list keeps a later call from releasing the same references again.
    media.clear();
}

// Goes through the virtual getObject, so asking for one of this class's values may create it.
// Gives null without a pane or for an unknown name.
UValue* TTPreviewController::value(const char8* name)
{
    return dynamic_cast<UValue*>(getObject(name));
}

void TTPreviewController::switchOff(const char8* name)
{
    // Only a value made before: switching off makes none.
    if (auto* found = dynamic_cast<UValue*>(PPreviewControllerBase::getObject(name)))
        if (found->getValue() != 0) found->editValue(0);
}

// Tells whether the inputs, not the file, are the source. A switched-off "midiinput" still counts
// as input mode while the preview is inactive: 0 and active gives false, 0 and inactive gives
// true. Without a pane the answer is false. The first call in a pane creates "midiinput" with
// value 1 and so gives true.
bool TTPreviewController::usesMidiInput()
{
    UValue* midiInput = value("midiinput");
    if (!midiInput) return false;
    if (midiInput->getValue() != 0) return true;
    return !isPreviewActive();
}

// Finds an existing value through the base class or creates it on first request. Creating
// "playing" or "setpath" can create "midiinput" as well, through usesMidiInput; that branch asks
// for no other value, so the nesting ends there.
CmObject* TTPreviewController::getObject(const char8* name)
{
    if (CmObject* found = PPreviewControllerBase::getObject(name)) return found;
    IPreviewContainer* container = getContainer();
    UValueContainer* values = container ? container->getValues() : nullptr;
    if (!values || !name) return nullptr;
    if (std::strcmp(name, "midiinput") == 0)
    {
        UValue* made = values->addBoolValue(this, kMidiInput, "midiinput");
        made->setValue(1);
        return made;
    }
    if (std::strcmp(name, "playing") == 0)
    {
        UValue* made = values->addBoolValue(this, kPlaying, "playing");
        // The file can be started only with an active preview and the inputs off. In a fresh pane
        // "midiinput" is made as 1 by this very call, so "playing" begins disabled.
        made->setEnabled(isPreviewActive() && !usesMidiInput());
        return made;
    }
    if (std::strcmp(name, "setpath") == 0)
    {
        UValue* made = values->addBoolValue(this, kSetPath, "setpath");
        // In input mode the stored path is not read. In file mode the value starts at 1 and the
        // remembered file is restored, so it can play without a new dialog.
        if (usesMidiInput())
            made->setValue(0);
        else
        {
            made->setValue(1);
            FDefaultPool* pool = FDefaultPool::instance();
            const char8* stored = pool ? pool->getString8(kSettingsGroup, kSmfPathKey) : nullptr;
            if (stored && *stored)
            {
                // The old file is given up only when a stored path replaces it; with no stored
                // path the current one stays.
                if (midiFile) midiFile->releaseRef();
                midiFile = new PMidiFile(stored);
            }
        }
        return made;
    }
    if (std::strcmp(name, "activity") == 0)
    {
        activityProxy = static_cast<UValueProxy*>(values->addValueProxy(this, kActivity, "activity"));
        if (context)
        {
            // As a dependent, this object gets the context's activity changes through update,
            // which passes them to valueChanged. detachActivity must remove it again.
            context->getActivityValue().addDependent(this);
            activityProxy->setTarget(&context->getActivityValue());
        }
        // Answered at once: a view built on the first request would be left
        // without its lamp.
        return activityProxy;
    }
    return nullptr;
}

// Bit 0 of flags picks the small form: 1 or 3 gives the small view, 0 or 2 the full one. Null when
// there is no wizard or it builds no view.
UView* TTPreviewController::createView(const Veltraxon::Rect& rect, int32 flags)
{
    UIWizard* wizard = UIWizard::instance();
    if (!wizard) return nullptr;
    UView* view =
        wizard->createView((flags & 1) ? "MediaTrackTemplatePreviewSmall" : "MediaTrackTemplatePreview",
                           static_cast<IController*>(this));
    if (view) view->setFrameRect(rect, false);
    return view;
}

// Replaces the held media. In input mode every call counts as forced. In file mode an unforced
// call keeps none of the given media, switches the file off and lets reload empty the context; a
// forced call with an empty list ends the same way.
void TTPreviewController::setMedia(const std::vector<CmObject*>& given, bool force)
{
    if (usesMidiInput()) force = true;
    releaseMedia();
    if (force)
    {
        for (CmObject* medium : given)
            if (CmObject* accepted = castMedium(medium))
            {
                // castMedium adds no reference, so one is taken here for the list; releaseMedia
                // gives it back.
                accepted->addRef();
                media.push_back(accepted);
            }
        if (!given.empty())
        {
            reload();
            return;
        }
    }
    switchOff("playing");
    reload();
}

// Either path returns a reference of the caller's own, so reload can release the result without
// knowing where it came from.
CmObject* TTPreviewController::loadableOf(CmObject* medium)
{
    auto* file = dynamic_cast<PTrackTemplateFile*>(medium);
    if (!file)
    {
        if (medium) medium->addRef();
        return medium;
    }
    FAttributes* data = file->readFirstTrackData();
    if (!data) return nullptr;
    // The track is built only to read its channel settings. They are written into separate
    // attributes, so the track can be released before they are used. A track that is not a MIDI
    // track, or has no channel, leaves the result null.
    CmObject* track = PTrackTemplateFile::createTrackFromPreset(*data);
    data->releaseRef();
    FAttributes* settings = nullptr;
    if (auto* midiTrack = dynamic_cast<MMidiTrackEvent*>(track))
        if (MMidiTrack* part = midiTrack->getMidiTrack())
            if (PMidiChannel* channel = part->getMidiChannelObject())
            {
                settings = new FAttributes;
                channel->storeAttributes(*settings);
            }
    if (track) track->releaseRef();
    return settings;
}

// Brings the context in line with the media and the active state. With an inactive preview or no
// media, the context is emptied by loading null.
void TTPreviewController::reload()
{
    if (!context) return;
    if (isPreviewActive() && !media.empty())
    {
        // Asked of the base class, so that a reload does not create "playing".
        auto* playing = dynamic_cast<UValue*>(PPreviewControllerBase::getObject("playing"));
        const bool wasPlaying = playing && playing->getValue() != 0;
        // The file is stopped before the sound changes. Switching it on again below makes a new
        // previewer, which takes its channel from the context after loading.
        if (wasPlaying) playing->editValue(0);
        CmObject* loadable = loadableOf(media.front());
        const bool loaded = loadable && context->load(loadable);
        if (loadable) loadable->releaseRef();
        // Nothing loadable, or a context that refuses it, ends the preview instead of leaving it
        // active without the chosen sound.
        if (!loaded)
        {
            setPreviewActive(false);
            return;
        }
        if (usesMidiInput()) return;
        if (wasPlaying)
        {
            playing->editValue(1);
            // The context gets the volume only when that value changes, so the pane's current
            // setting is passed on again after a load.
            if (UValue* volume = value("commonpreviewvolume")) valueChanged(volume);
        }
        return;
    }
    context->load(nullptr);
}

PSmfPreviewer* TTPreviewController::createSmfPreviewer()
{
    return new PSmfPreviewer(true);
}

// Stops before letting go, and clears the pointer so that repeated calls do nothing.
void TTPreviewController::releasePreviewer()
{
    if (!smfPreviewer) return;
    smfPreviewer->stop();
    smfPreviewer->releaseRef();
    smfPreviewer = nullptr;
}

// Asks for a file, remembers it and makes it the one to play. Only a real choice is stored in the
// preferences, so cancelling keeps the path saved earlier.
void TTPreviewController::chooseMidiFile()
{
    CmArray types;
    types.ownership = 1;
    types.add(new FFileType(PMidiFile::fileType()));
    FNPath* start = nullptr;
    // The dialog starts from the current file; with no file, or one with an empty path, it gets no
    // starting point.
    if (midiFile && midiFile->getPath().text8() && *midiFile->getPath().text8())
        start = new FNPath(FNPath::fromNative(midiFile->getPath().text8(), FPath::kFile));
    std::string chosen;
    {
        // The inner scope ends the selector before the start path it was given is released.
        UFileSelector selector(UFileSelector::kOpenFile, ttPreviewSelectMidiFile.getText(), &types, 0, start);
        if (selector.run() >= 1)
            if (FNPath* path = selector.getResult(0))
                if (!path->toNative(chosen)) chosen.clear();
    }
    if (start) start->releaseRef();
    if (!chosen.empty())
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->setString8(kSettingsGroup, kSmfPathKey, chosen.c_str());
    // A cancelled dialog leaves the file without a path.
    if (!midiFile) midiFile = new PMidiFile;
    midiFile->setPath(chosen.c_str());
    if (chosen.empty()) return;
    if (UValue* playing = value("playing")) playing->setEnabled(true);
    // The kActivate branch of valueChanged does its own reload, so a direct one is needed only
    // when the preview is already active.
    if (!isPreviewActive())
    {
        setPreviewActive(true);
        return;
    }
    reload();
}

// Central handler for both sources of change. The context's activity value is tested first because
// it belongs to the context; everything else must be in the current pane's container, so values of
// another pane are ignored.
void TTPreviewController::valueChanged(UValue* changed)
{
    if (!changed) return;
    if (context && changed == &context->getActivityValue())
    {
        // Each activity change restarts the hold time that notify measures.
        activityStart = ttPreviewPlayPosition();
        return;
    }
    IPreviewContainer* container = getContainer();
    UValueContainer* values = container ? container->getValues() : nullptr;
    if (!values || values->indexOfValue(changed) < 0) return;
    switch (changed->getTag())
    {
    case IPreviewContainer::kCommonPreviewVolume:
        // Scales by 127 and rounds to the nearest step: 0.5 gives 63.5, which becomes 64, and 1.0
        // gives 127.
        if (context) context->update(static_cast<int32>(std::lround(changed->getFloatValue() * 127.0f)));
        return;
    case IPreviewContainer::kActivate:
        // In file mode activation unlocks "playing" and sets it by the autoplay choice. The reload
        // after it then stops a started file, loads the sound and starts the file again. On
        // deactivation reload empties the context.
        if (changed->getValue() != 0 && !usesMidiInput())
            if (UValue* playing = value("playing"))
            {
                playing->setEnabled(true);
                playing->editValue(isAutoplay() ? 1 : 0);
            }
        reload();
        return;
    case kPlaying:
        // Done for on and off alike, so a repeated start replaces the running previewer instead of
        // adding a second.
        releasePreviewer();
        if (changed->getValue() == 0) return;
        smfPreviewer = createSmfPreviewer();
        smfPreviewer->setTarget(context ? context->getPreviewChannel() : nullptr);
        {
            TGTransport* transport = TGTransport::getGlobal();
            // The file loops only if the transport has been asked to play.
            const bool loop = transport && transport->getRequestedState() == TGTransport::kRequestPlay;
            if (midiFile) smfPreviewer->play(midiFile, 0, 0, loop, 1);
        }
        return;
    case kSetPath:
        if (changed->getValue() == 0) return;
        // The inputs go off before the dialog, since reload asks usesMidiInput and would not
        // restart the file in input mode.
        if (UValue* midiInput = value("midiinput")) midiInput->setValue(0);
        chooseMidiFile();
        return;
    case kMidiInput:
        // Choosing the inputs silences the file and makes sure the preview is active; switching
        // them off ends an active preview.
        if (changed->getValue() != 0)
        {
            switchOff("playing");
            if (!isPreviewActive()) setPreviewActive(true);
        }
        else if (isPreviewActive())
            setPreviewActive(false);
        return;
    default:
        return;
    }
}

// Routes dependency notices from values into valueChanged. Senders that are not values, and
// notices with code 2, go to the base class.
void TTPreviewController::update(CmObject* sender, int32 code)
{
    auto* changed = dynamic_cast<UValue*>(sender);
    if (!changed || code == 2)
    {
        PPreviewControllerBase::update(sender, code);
        return;
    }
    valueChanged(changed);
}

// The file is switched off first, so that it does not go on playing into the stopped context.
void TTPreviewController::stop()
{
    switchOff("playing");
    if (context) context->stop();
}

// Handles idle messages only. A finished file is switched off through its value, so the pane shows
// it and the kPlaying branch releases the previewer.
bool TTPreviewController::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    if (smfPreviewer && smfPreviewer->isFinished())
    {
        switchOff("playing");
        return true;
    }
    // The lamp goes out once the play position has passed the last activity by more than the hold
    // time: activity at 10.0 keeps it on up to 10.5. The base lookup keeps an idle call from
    // creating the value.
    auto* activity = dynamic_cast<UValue*>(PPreviewControllerBase::getObject("activity"));
    if (activity && activity->getValue() != 0 && ttPreviewPlayPosition() > activityStart + kActivityHold)
        activity->setValue(0);
    return true;
}

// ----- The three kinds -----

#define TT_PREVIEW_KIND_IDENTITY(Class)                                                                      \
    bool Class::isTypeOf(const char* name) const                                                             \
    {                                                                                                        \
        return ttPreviewNameIs(name, #Class, "WzMedia::" #Class);                                            \
    }                                                                                                        \
    bool Class::isA(const char* name) const                                                                  \
    {                                                                                                        \
        return ttPreviewNameIs(name, #Class, "WzMedia::" #Class) || TTPreviewController::isA(name);          \
    }                                                                                                        \
    IPreviewController* Class::create()                                                                      \
    {                                                                                                        \
        return new Class;                                                                                    \
    }

// Each line defines isTypeOf, isA and create for one kind from its class name. A further kind
// needs a line here, a class record above and a registration below.
TT_PREVIEW_KIND_IDENTITY(TTMidiPreviewController)
TT_PREVIEW_KIND_IDENTITY(TTInstrumentPreviewController)
TT_PREVIEW_KIND_IDENTITY(TTQebPresetPreviewController)
#undef TT_PREVIEW_KIND_IDENTITY

TTMidiPreviewController::TTMidiPreviewController() : TTPreviewController(new PreviewMidiContext) {}

// Takes any track template file, whatever kind of track it holds; this test does not separate MIDI
// from instrument presets.
CmObject* TTMidiPreviewController::castMedium(CmObject* object)
{
    return dynamic_cast<PTrackTemplateFile*>(object);
}

// The base class owns the context made here and releases it in its destructor.
TTInstrumentPreviewController::TTInstrumentPreviewController()
    : TTPreviewController(new PreviewInstrumentContext)
{
}

CmObject* TTInstrumentPreviewController::castMedium(CmObject* object)
{
    return dynamic_cast<PTrackTemplateFile*>(object);
}

TTQebPresetPreviewController::TTQebPresetPreviewController()
    : TTPreviewController(new PreviewQEBPresetContext)
{
}

// An accepted preset goes to the context as it is, because loadableOf unpacks track template files
// only.
CmObject* TTQebPresetPreviewController::castMedium(CmObject* object)
{
    return dynamic_cast<QebPresetMedium*>(object);
}

void registerTrackPresetPreviews()
{
    PreviewControllerFactories::add(&TTInstrumentPreviewController::create);
    PreviewControllerFactories::add(&TTMidiPreviewController::create);
    PreviewControllerFactories::add(&TTQebPresetPreviewController::create);
}

namespace
{
// Building this object at program start hands over the registration function, so no other code has
// to call it.
FInitializer ttPreviewContainerRecord(&registerTrackPresetPreviews, "TTPreviewContainer");
}

} // namespace WzMedia
