// The channel as the maker of its views: the strips a mixer window asks for
// by id, the elements of its templates it builds itself, the EQ window and
// the titles of its windows.

#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelstrip.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/skin/udependentcontentview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "model/devices/channels/pchannelstrip.h"

#include <cstring>

namespace
{

// Follows the channel's name directly, in openEQWindow and updateWindowTitles alike, so a channel
// named Vox gets "Vox: EQs".
UTranslatedString gViewsEQsSuffix(u": EQs");
// The panner's title, after its channel's name (as an insert's "%s: Ins. %d").
UTranslatedString gViewsPannerTitle(u"%s: Panner");
// These prefixes carry their own trailing " - ", because editorTitle appends the channel's name
// with nothing in between. A translation has to keep the separator.
UTranslatedString gViewsAudioSettings(u"QEB Audio Channel Settings - ");
UTranslatedString gViewsGroupSettings(u"QEB Group Channel Settings - ");
UTranslatedString gViewsInstrumentSettings(u"QEB Instrument Channel Settings - ");
UTranslatedString gViewsInstrumentTrackSettings(u"QEB Instrument Track Channel Settings - ");
UTranslatedString gViewsReWireSettings(u"QEB ReWire Channel Settings - ");
UTranslatedString gViewsFxSettings(u"QEB FX Channel Settings - ");
UTranslatedString gViewsInputSettings(u"QEB Input Channel Settings - ");
UTranslatedString gViewsOutputSettings(u"QEB Output Channel Settings - ");
UTranslatedString gViewsKindAudio(u"Audio");
UTranslatedString gViewsKindGroup(u"Group Channel");
UTranslatedString gViewsKindInstrument(u"Instrument");
UTranslatedString gViewsKindReWire(u"ReWire");
UTranslatedString gViewsKindFx(u"FX Channel");
UTranslatedString gViewsKindInput(u"Input");
UTranslatedString gViewsKindOutput(u"Output");
UTranslatedString gViewsKindUnknown(u"Unknown");

// The EQ window's flag byte: every part of the EQ strip shown.
constexpr int32 kViewsEQWindowStyle = 255;

// Compares the whole name, case included: "InspectorEqDisplay" and "InspectorEQDisplay" are
// different names here.
bool viewsNamed(const std::string& name, const char8* wanted)
{
    return name == wanted;
}

} // namespace

// The flags reach the base class only. A strip is chosen by its id alone, and the flags are
// dropped.
CmObject* QEBChannel::createView(int32 viewKind, int32 flags)
{
    if (viewKind == kSettingsView) return PMixerChannel::createView(viewKind, flags);
    return createStripView(viewKind);
}

// Maps a view id to a template, judging by which parts this channel has. Some ids fall back to
// another template when a part is missing, others return null, so a caller has to be ready for
// null. An id without a case of its own still gets a small strip.
CmObject* QEBChannel::createStripView(int32 id)
{
    const bool inserts = insertFolder != nullptr;
    const bool sends = sendFolder != nullptr;
    const bool hasEQ = eq != nullptr;
    const auto build = [this](const char8* name) -> CmObject*
    { return UIWizard::instance()->createView(name, static_cast<IController*>(this)); };
    // Unlike build, which returns the template's view itself, this wraps the template's name in a
    // QEBChannelStrip that belongs to the channel.
    const auto strip = [this](const char8* name) -> CmObject* { return new QEBChannelStrip(this, name); };
    switch (id)
    {
    case 1000:
        return strip("QEBChannelStrip");
    case 1001:
    case 4097:
        return strip("QEBChannelStripNormal");
    case 4096:
        return strip("QEBChannelStripSmall");
    case 1002:
    case 1003:
    {
        // These two strips belong to the mixer: it is passed as the controller, so names in the
        // template are resolved by the mixer and not by this channel.
        QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
        if (!mixer) return nullptr;
        return UIWizard::instance()->createView(id == 1002 ? "TrackMixerControlStrip" : "TrackMixerControlStripNormal",
                                                static_cast<IController*>(mixer));
    }
    case 1004:
        // A channel without inserts falls through to the sends. One with neither gets null.
        if (inserts) return build("QEBInsertStrip");
        [[fallthrough]];
    case 1005:
        return sends ? build("QEBSendStrip") : nullptr;
    case kEQWindowView:
        return hasEQ ? build("QEBEQStrip") : nullptr;
    case 4098:
        return build("QEBChannelExtraStripSmall");
    case 4099:
        return build("QEBChannelExtraLogoStrip");
    case 4225:
        return build("QEBChannelEmptyStrip");
    case 4226:
        // This page and the send pages below put another template in place of a missing part. The
        // EQ pages return null instead.
        return build(inserts ? "QEBChannelInsertStrip" : "QEBChannelMeterStrip");
    case 4227:
        return hasEQ ? build("QEBChannelEQStrip1") : nullptr;
    case 4228:
        return hasEQ ? build("QEBChannelEQStrip2") : nullptr;
    case 4229:
        return build(sends ? "QEBChannelSendStrip18" : "QEBChannelPannerStrip");
    case 4230:
        return build(sends ? "QEBChannelSendStrip14" : "QEBChannelMeterStrip");
    case 4231:
        return build(sends ? "QEBChannelSendStrip58" : "QEBChannelOverview");
    case 4232:
        return build("QEBChannelPannerStrip");
    case 4233:
        return build("QEBChannelMeterStrip");
    case 4234:
        return build("QEBChannelOverview");
    case 4235:
        return build("UserPanelStrip");
    case 4236:
        // Without a foldback folder the page is treated as 4237, which picks the hardware template
        // if the channel holds an object named "zolcontroller" and the overview otherwise.
        if (foldbackFolder) return build("QEBChannelStudioStrip14");
        [[fallthrough]];
    case 4237:
        return build(findObject("zolcontroller") ? "QEBChannelExHardware" : "QEBChannelOverview");
    case 4480:
        return build("QEBChannelEmptyStripSmall");
    case 4486:
        return build(sends ? "QEBChannelOverviewSmall" : "QEBChannelMeterStripSmall");
    case 4488:
        return build("QEBChannelMeterStripSmall");
    case 4491:
    case 4492:
        return build("QEBChannelOverviewSmall");
    default:
        break;
    }
    // Reached only by ids that have no case above. The small overview needs both an EQ and
    // inserts; a channel lacking either gets the small meter strip.
    if (id > kNarrowPagesFirst && hasEQ && inserts) return build("QEBChannelOverviewSmall");
    return build("QEBChannelMeterStripSmall");
}

// Asks the channel's parts in a fixed order: EQ and panner for the names reserved to them, then
// the insert folder, the send folder, the panner for other names, and last the base class. In the
// later steps the first view made wins, so a part that starts answering a new name hides it from
// those behind it.
UView* QEBChannel::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    const std::string& name = node->getName();
    // The names are reserved only while there is an EQ. Without one they travel on to the folders,
    // the panner and the base class.
    if (eq)
    {
        // The EQ answers its displays; the preset menu gets no view at all.
        if (viewsNamed(name, "eqPresetOptionMenu")) return nullptr;
        // The EQ's answer is final: a null from it is returned as it is and no other part is
        // asked.
        if (viewsNamed(name, "ChannelEQDisplay") || viewsNamed(name, "InspectorEqDisplay") ||
            viewsNamed(name, "MixerPanelEqDisplay"))
            return eq->createSubView(node);
    }
    if (panner)
    {
        if (viewsNamed(name, "InspectorSurroundDisplay") || viewsNamed(name, "MixerPanelSurroundDisplay"))
            return panner->createSubView(node);
        if (viewsNamed(name, "ChannelPannerView"))
        {
            // The panner's controls differ by type: the content follows the
            // type value and is built for the channel.
            const char* templateName = node->getAttribute("template");
            return new UDependentContentView(node->getRect(), &panner->getPannerTypeValue(),
                                             templateName ? templateName : "", nullptr, nullptr,
                                             static_cast<IController*>(this));
        }
    }
    for (ASlotFolder* folder : {insertFolder, sendFolder})
        if (folder)
            if (UView* made = folder->createSubView(node)) return made;
    if (panner)
        if (UView* made = panner->createSubView(node)) return made;
    return PMixerChannel::createSubView(node);
}

// Starts from the audio prefix, so a kind without a case, kDisk among them, is titled as an audio
// channel. An FX channel named Hall gives "QEB FX Channel Settings - Hall".
Veltraxon::String QEBChannel::editorTitle() const
{
    const UTranslatedString* prefix = &gViewsAudioSettings;
    switch (kind)
    {
    case kSubmixer:
        prefix = &gViewsGroupSettings;
        break;
    case kSynth:
        prefix = &gViewsInstrumentSettings;
        break;
    case kInstrument:
        prefix = &gViewsInstrumentTrackSettings;
        break;
    case kInterApp:
        prefix = &gViewsReWireSettings;
        break;
    case kFxMixer:
        prefix = &gViewsFxSettings;
        break;
    case kInput:
        prefix = &gViewsInputSettings;
        break;
    case kOutput:
        prefix = &gViewsOutputSettings;
        break;
    default:
        break;
    }
    Veltraxon::String title(prefix->getText());
    title.append(getName());
    return title;
}

// The numeric components are 8-bit levels times 256: 15360 is 60 × 256 and 61440 is 240 × 256.
// Keep to that scale when adding a kind, since a plain 0 to 255 level would come out almost black.
// A kind without a case gets the neutral grey at the end.
UColor QEBChannel::kindColor() const
{
    switch (kind)
    {
    case kDisk:
        return UColor(UColor::kGray60);
    case kSubmixer:
        return UColor(15360, 15360, 61440);
    case kSynth:
        return UColor(65280, 42240, 0);
    case kInterApp:
        return UColor(65280, 54528, 25600);
    case kFxMixer:
        return UColor(61440, 5120, 61440);
    case kInput:
        return UColor(61440, 12800, 12800);
    case kOutput:
        return UColor(0, 46080, 0);
    default:
        return UColor(35840, 35840, 35840);
    }
}

// An argument of 0 means this channel's own kind, and any other number is looked up as given. The
// text replaces whatever out held before.
void QEBChannel::kindName(Veltraxon::String& out, int32 of) const
{
    switch (of == 0 ? kind : of)
    {
    case kDisk:
        out.assign(gViewsKindAudio.getText());
        break;
    case kSubmixer:
        out.assign(gViewsKindGroup.getText());
        break;
    case kSynth:
        out.assign(gViewsKindInstrument.getText());
        break;
    case kInterApp:
        out.assign(gViewsKindReWire.getText());
        break;
    case kFxMixer:
        out.assign(gViewsKindFx.getText());
        break;
    case kInput:
        out.assign(gViewsKindInput.getText());
        break;
    case kOutput:
        out.assign(gViewsKindOutput.getText());
        break;
    default:
        out.assign(gViewsKindUnknown.getText());
        break;
    }
}

// Keeps at most one EQ window per channel, with eqWindow as the mark that it is open. When no
// window can be had, editEQ is set back to 0 so that the switch does not claim one.
void QEBChannel::openEQWindow()
{
    if (eqWindow)
    {
        static_cast<UBaseView*>(eqWindow)->bringToFront();
        return;
    }
    if (!eq)
    {
        editEQ.setValue(0);
        return;
    }
    // The one-pixel frame is only a start. The size is read after setChannel, and the window is
    // then made to fit the content's frame.
    auto* content = new PChannelView(URect(0, 0, 1, 1), kEQWindowView, kViewsEQWindowStyle);
    content->setChannel(this);
    Veltraxon::String title(getName());
    title.append(gViewsEQsSuffix.getText());
    const URect& size = content->getFrameRect();
    auto* window = new UBaseView(URect(0, 0, size.getWidth(), size.getHeight()), 0, title.text16());
    window->addView(content);
    // Set before the window is shown, so that a second call arriving while it opens finds it and
    // brings it to the front instead of building another.
    eqWindow = window;
    window->addDependent(this);
    // The new window holds the view from here on; without one the view goes.
    const bool shown = UBaseView::windowize(window, UBaseView::kPanel);
    if (!shown)
    {
        // Takes back both steps made before windowize, as the release below is about to give the
        // window up.
        window->removeDependent(this);
        eqWindow = nullptr;
        editEQ.setValue(0);
    }
    // Gives up the reference held since construction. It has to stay last, because the failure
    // branch still uses the window.
    window->releaseRef();
}

// Reads getName() afresh for each title, so it has to run after the name has changed.
void QEBChannel::updateWindowTitles()
{
    if (CmObject* editor = getEditorWindow(); editor && editor->isA("UView"))
        static_cast<UView*>(editor)->setTitle(editorTitle().text16());
    if (eqWindow)
    {
        // Composed just as in openEQWindow. Change both together, or the title would switch form
        // at the first renaming.
        Veltraxon::String title(getName());
        title.append(gViewsEQsSuffix.getText());
        static_cast<UView*>(eqWindow)->setTitle(title.text16());
    }
    // The folders receive the bare name, while the panner below receives a finished title.
    for (ASlotFolder* folder : {sendFolder, insertFolder, foldbackFolder})
        if (folder) folder->setChannelName(getName().text16());
    if (panner)
    {
        Veltraxon::String title;
        // The name replaces the %s, so Vox gives "Vox: Panner". A translated format has to keep
        // exactly that one placeholder.
        title.printf(gViewsPannerTitle.getText(), getName().text16());
        panner->setTitle(title.text16());
    }
}
