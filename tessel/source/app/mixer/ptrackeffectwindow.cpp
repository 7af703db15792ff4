/*
 * Shows the settings of one mixer channel in a window, with content built from a GUI template
 * chosen by the channel's class. The constructor, the "updateView" and "closeWindow" messages and
 * the mixers' window switches go through setChannel, which exchanges the content, the references
 * and the channel's editor entry together. Menu, command and key input ends either in a value of
 * the channel or in a mixer device. Start-up installs the hooks through which channels get this
 * window, and makes two window factories, for audio and MIDI channels, that store a window as its
 * channel's path and open it again from that path.
 */
#include "app/mixer/ptrackeffectwindow.h"
#include "app/mixer/ptrackmixerchannelstrip.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/trees/fnode.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uguidescription.h"
#include "gui/menus/umenu.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidimixerdevice.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

FInitializer gTrackEffectWindowStart(&PTrackEffectWindow::startUp, "PTrackEffectWindow");
FTerminator gTrackEffectWindowEnd(&PTrackEffectWindow::shutDown, "PTrackEffectWindow");

const UTranslatedString kTrackEffectSaveSelected(u"Save Selected Channels");
const UTranslatedString kTrackEffectLoadSelected(u"Load Selected Channels");
const UTranslatedString kTrackEffectSaveAll(u"Save All Mixer Settings");
const UTranslatedString kTrackEffectLoadAll(u"Load All Mixer Settings");

// One reference to each factory is held here from startUp to shutDown. Null means not made yet,
// which startUp tests, so a second run makes no second pair.
PMixerChannelEditorFactory* gTrackEffectAudioEditors = nullptr;
PMixerChannelEditorFactory* gTrackEffectMidiEditors = nullptr;

PDevice* trackEffectAudioMixer()
{
    return QEBMixerDevice::getInstance();
}

PDevice* trackEffectMidiMixer()
{
    return PMidiMixerDevice::getInstance();
}

// The view hook for device nodes in general. Null for another kind of view or a node that is no
// mixer channel; the class test must come before the cast, since a node of any class can arrive
// here.
CmObject* trackEffectNodeView(PDeviceNode& node, int32 kind)
{
    if (kind != PDeviceNode::kSettingsView || !node.isA("PMixerChannel")) return nullptr;
    return PTrackEffectWindow::makeChannelView(static_cast<PMixerChannel&>(node));
}

CmObject* trackEffectMidiView(PMidiChannel& channel, int32 kind, int32 /*index*/)
{
    // The track mixer's strips ask for the channel's sections.
    if (kind == PDeviceNode::kSettingsView) return PTrackEffectWindow::makeChannelView(channel);
    return PTrackMixerChannelStrip::makeMidiSection(static_cast<IController*>(&channel), kind);
}

// Every value other than 0 counts as on: 0 becomes 1, while 1 or 127 becomes 0. False only when
// there is no value.
bool trackEffectToggle(UValue* value)
{
    if (!value) return false;
    value->setValueAndUpdate(value->getValue() != 0 ? 0 : 1);
    return true;
}

// Takes the pointer by reference so that the global itself is cleared and a second call does
// nothing. The factory leaves the manager first, while the reference held here still keeps it
// alive.
void trackEffectRemoveFactory(PMixerChannelEditorFactory*& factory)
{
    if (!factory) return;
    if (UWindowManager* manager = UWindowManager::peekInstance()) manager->removeFactory(factory);
    factory->releaseRef();
    factory = nullptr;
}

// The window manager stores and restores windows only while it applies or
// photographs a layout.
bool trackEffectLayoutActive()
{
    UWindowManager* manager = UWindowManager::peekInstance();
    return manager && manager->isWorkspaceOperation();
}

// "plugNodeID" first, when it holds at least one byte; else "PlugId".
bool trackEffectStoredPath(FAttributes& state, String& path)
{
    if (const uint32 size = state.getBinaryDataSize("plugNodeID"); size > 0)
    {
        std::vector<uint8> bytes(size);
        // A failed read ends the lookup; "PlugId" is tried only when "plugNodeID" has no bytes at
        // all.
        if (state.getBinaryData("plugNodeID", bytes.data(), size) != kResultOk) return false;
        FNodeID id;
        id.write(bytes.data(), static_cast<int32>(size));
        id.rewind();
        return id.getPath(path, false);
    }
    return state.getString("PlugId", path);
}

} // namespace

// ---------------------------------------------------------------------------
// The window

PTrackEffectWindow::PTrackEffectWindow(PMixerChannel* shown) : UBaseView(URect{0, 0, 100, 100}, kWindowStyle)
{
    // Comes before windowize on purpose: with no window yet, setChannel resizes this view from 100
    // by 100 to the template's size, and the window is then made around that size. Without content
    // the view stays 100 by 100.
    setChannel(shown, false);
    UBaseView::windowize(this, kStoredKind);
}

PTrackEffectWindow::~PTrackEffectWindow()
{
    // Cancelled before anything is taken down, so that no message still waiting is delivered to a
    // view that is gone.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    removeAllViews();
    if (content)
    {
        content->releaseRef();
        content = nullptr;
    }
    if (channel)
    {
        // The channel is used up to the last step, so its reference goes last. It hears
        // editorClosed only while it still names this view as its editor; an entry made by another
        // view is left alone.
        channel->removeDependent(this);
        if (channel->getEditorWindow() == this) channel->editorClosed();
        countIn(false);
        channel->releaseRef();
        channel = nullptr;
    }
}

bool PTrackEffectWindow::isAudioChannel(const PMixerChannel* shown) const
{
    return shown && shown->isA(kAudioChannelClass);
}

// Keeps the mixer's number of open settings windows right, with at most one count for this window.
// Going from one audio channel to another changes nothing; going from audio to MIDI, or to no
// channel, takes the count back. The mixer that was counted at is remembered, so opening and
// closing reach the same device. With no mixer present nothing is remembered, and a later call
// tries again.
void PTrackEffectWindow::countIn(bool audio)
{
    if (audio && !countedIn)
    {
        countedIn = QEBMixerDevice::getInstance();
        if (countedIn) countedIn->settingsWindowOpened();
    }
    else if (!audio && countedIn)
    {
        // A mixer that went since is not reached through the stale pointer.
        if (QEBMixerDevice::getInstance() == countedIn) countedIn->settingsWindowClosed();
        countedIn = nullptr;
    }
}

// Without force, the channel already shown is left as it is. With force and the same channel only
// the content is built anew: the reference, the dependency and the editor entry stay untouched,
// because the second half runs only for a different channel. Null empties the window and lets go
// of the old channel.
void PTrackEffectWindow::setChannel(PMixerChannel* shown, bool force)
{
    if (!force && shown == channel) return;
    removeAllViews();
    if (content)
    {
        content->releaseRef();
        content = nullptr;
    }
    if (shown)
    {
        // The channel's actual class names the template, so a derived channel class gets a
        // template of its own. When no view comes back the window stays empty, but the channel is
        // still taken on and the title set.
        const std::string name = std::string(shown->className()) + kTemplateSuffix;
        content = UGuiDescription::createView(name.c_str(), static_cast<IController*>(shown));
    }
    if (content)
    {
        // Before the first window, the window takes the template's size.
        if (!getWindow()) setFrameRect(URect{0, 0, content->getWidth(), content->getHeight()}, false);
        // Later contents adapt to the window, not the other way round. If the first template is
        // 400 by 300, the window opens at that size; a next template of 500 by 200 is then framed
        // at 400 by 300.
        content->setFrameRect(URect{0, 0, getWidth(), getHeight()}, false);
        content->setAttachment(static_cast<uint16>(kAttachAll));
        // The view tree takes one reference with addView and this one belongs to the content
        // member. That is why both setChannel and the destructor call removeAllViews and then
        // release the content as well.
        content->retain();
        addView(content);
    }
    if (shown != channel)
    {
        if (channel)
        {
            channel->removeDependent(this);
            if (channel->getEditorWindow() == this) channel->editorClosed();
            channel->releaseRef();
        }
        // From here on the new channel counts: the title and countIn below read the member, so
        // they must follow this assignment.
        channel = shown;
        if (channel)
        {
            channel->retain();
            channel->addDependent(this);
            channel->editorOpened(this);
        }
    }
    setTitle(channel ? channel->editorTitle().text16() : u"");
    countIn(isAudioChannel(channel));
    invalidate();
}

// The device whose values carry the selection, copy and paste. Without a track mixer it is the
// owner of the shown channel, and null when that owner is no device or no channel is shown.
PDevice* PTrackEffectWindow::selectionDevice() const
{
    // The studio knows the track mixer as "Track Mixer".
    if (PTrackMixerDevice* mixer = PTrackMixerDevice::getInstance()) return mixer;
    if (!channel) return nullptr;
    auto* owner = dynamic_cast<PDevice*>(channel->getOwner());
    return owner;
}

// Appends the four file commands to a context menu the base view has already filled. The last
// argument of each item is the number that notify reads back as "Tag" and hands to
// mixerSettingsFile.
void PTrackEffectWindow::addMixerFileItems(FMessage& message)
{
    auto* menu = dynamic_cast<UMenu*>(message.getObject("Menu"));
    if (!menu) return;
    // Only a menu that already has items needs a line between them and the new ones; an empty menu
    // would otherwise begin with a separator.
    if (menu->getItemCount() > 0) menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    const char* category = QEBMixerDevice::kMixerCommandCategory;
    menu->addCommand(category, "File: Save Selected Channels", kTrackEffectSaveSelected.getText(), -1,
                     QEBMixerDevice::kSaveSelectedChannels);
    menu->addCommand(category, "File: Load Selected Channels", kTrackEffectLoadSelected.getText(), -1,
                     QEBMixerDevice::kLoadSelectedChannels);
    menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    menu->addCommand(category, "File: Save All Mixer Settings", kTrackEffectSaveAll.getText(), -1,
                     QEBMixerDevice::kSaveAllMixerSettings);
    menu->addCommand(category, "File: Load All Mixer Settings", kTrackEffectLoadAll.getText(), -1,
                     QEBMixerDevice::kLoadAllMixerSettings);
}

// 1 taken (or, asking, would be), 0 left to the base view.
int32 PTrackEffectWindow::interpret(FMessage& message, bool asking)
{
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return 1;
    const GAction& action = *static_cast<GAction*>(object);
    if (!channel || !(action.getCategory() == "Edit")) return 0;
    // The commands below act only on a selected channel. A channel without the selection value
    // counts as not selected, and the command passes on to the base view.
    if (UValue* selected = channel->getParameterByTag(kSelectedTag); !selected || selected->getValue() == 0)
        return 0;
    const FString& name = action.getName();
    // Shared by the on/off commands. Asking must change nothing, so it answers before the toggle.
    const auto channelValue = [this, asking](int32 tag)
    {
        if (asking) return 1;
        trackEffectToggle(channel->getParameterByTag(tag));
        return 1;
    };
    if (name == "Solo") return channelValue(kSoloTag);
    if (name == "Solo Defeat") return channelValue(kSoloDefeatTag);
    if (name == "Mute") return channelValue(kMuteTag);
    if (name == "Record Enable") return channelValue(kRecordEnableTag);
    if (name == "Copy" || name == "Paste")
    {
        if (asking) return 1;
        // Copy and paste are not done here: setting the device's value to 1 triggers them there.
        if (PDevice* mixer = selectionDevice())
            if (UValue* value = mixer->getParameterByTag(name == "Copy" ? kCopyTag : kPasteTag))
                value->setValueAndUpdate(1);
        return 1;
    }
    if (name == "Edit Channel Settings")
    {
        // The settings are what this window shows, so the command that opens them elsewhere closes
        // them here.
        if (!asking) closeWindow();
        return 1;
    }
    if (name == "Edit QEB Instrument")
    {
        // A missing or disabled value answers 0 even when only asked, so this view does not offer
        // the command for such a channel.
        UValue* editor = channel->findValueByPath("editSynth");
        if (!editor || !editor->isEnabled()) return 0;
        if (asking) return 1;
        // Plain: the instrument's value reads the keys as a click's.
        UController& controller = UController::instance();
        // The keys are kept and put back around the toggle, so the rest of the program sees them
        // cleared only while the value is being changed.
        const int32 keys = controller.getModifiers();
        controller.setModifiers(0);
        trackEffectToggle(editor);
        controller.setModifiers(keys);
        controller.updateModifiers();
        return 1;
    }
    return 0;
}

bool PTrackEffectWindow::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        // The base view fills the menu first and the file items follow. For an audio channel the
        // answer is true whatever the base said, because the menu now has items.
        const bool handled = UBaseView::notify(message);
        if (!isAudioChannel(channel)) return handled;
        addMixerFileItems(message);
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        // The base view is asked first. Only a choice it leaves unanswered, with 0, is read as one
        // of the mixer file items.
        if (const int32 answer =
                GCommandManager::askThrough(message, [&] { return UBaseView::notify(message); }))
            return GCommandManager::answer(message, answer);
        if (isAudioChannel(channel))
            if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
            {
                // The channel is made the only selected one first, so "Save Selected Channels" and
                // "Load Selected Channels" work on the channel of this window.
                mixer->selectChannel(channel, true, PMixerChannel::kModeExclusive);
                mixer->mixerSettingsFile(static_cast<int32>(message.getInt("Tag")));
            }
        return GCommandManager::answer(message, 1);
    }
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        // Only 0 goes on to the base view; any other answer ends the message here.
        if (const int32 answer = interpret(message, asking)) return GCommandManager::answer(message, answer);
        return UBaseView::notify(message);
    }
    if (message.isMessage("updateView"))
    {
        // Forced, because the channel is the same and the call would otherwise return at once; the
        // content is built anew from the template.
        setChannel(channel, true);
        return GCommandManager::answer(message, 1);
    }
    // The channel's own close request (its edit switch turned off, or the
    // channel leaving its mixer): the channel is let go of at once.
    if (message.isMessage("closeWindow"))
    {
        // Done before closing and not left to the destructor, which runs only when the last
        // reference to this view goes.
        setChannel(nullptr, false);
        closeWindow();
        return true;
    }
    return UBaseView::notify(message);
}

void PTrackEffectWindow::update(CmObject* sender, int32 code)
{
    // The test for a null sender matters when no channel is shown: null would equal the null
    // channel, and the title would be read through it.
    if (sender && sender == channel && code == 1)
    {
        setTitle(channel->editorTitle().text16());
        return;
    }
    UBaseView::update(sender, code);
}

bool PTrackEffectWindow::onKeyDown(const UKeyCode& key)
{
    // Left and right step the mixer's selection value by one: from 4, left gives 3 and right gives
    // 5. Both keys count as used even when there is no device to take the step.
    if (key.virtualKey != UKeyCode::kLeft && key.virtualKey != UKeyCode::kRight)
        return UBaseView::onKeyDown(key);
    if (PDevice* mixer = selectionDevice())
        if (UValue* selected = mixer->getParameterByTag(kSelectedTag))
            selected->setValueAndUpdate(selected->getValue() + (key.virtualKey == UKeyCode::kLeft ? -1 : 1));
    return true;
}

// Relies on this view being the first subview of its window. No window, an empty one or one with
// another view in front gives null, so callers can pass any window.
PTrackEffectWindow* PTrackEffectWindow::ofWindow(UWindow* window)
{
    UView* first = window ? window->getSubView(0) : nullptr;
    return first && first->isA("PTrackEffectWindow") ? static_cast<PTrackEffectWindow*>(first) : nullptr;
}

PMixerChannel* PTrackEffectWindow::getWindowChannel(UWindow* window)
{
    PTrackEffectWindow* view = ofWindow(window);
    return view ? view->getChannel() : nullptr;
}

PTrackEffectWindow* PTrackEffectWindow::findShowing(PMixerChannel* shown)
{
    if (!shown) return nullptr;
    CmArray views(0, 10);
    // The array only lists views that belong to their windows, so it must not own them.
    views.ownership = 0;
    UDesktop::collectViews("PTrackEffectWindow", views);
    for (int32 i = 0; i < views.count(); ++i)
        if (auto* view = static_cast<PTrackEffectWindow*>(views.at(i)); view->getChannel() == shown)
            return view;
    return nullptr;
}

// The caller receives a reference of its own in both cases: a view already open is retained, a new
// one comes with its first reference. Callers can therefore release the result without knowing
// which it was.
CmObject* PTrackEffectWindow::makeChannelView(PMixerChannel& shown)
{
    // The channel's own window, while it has one, comes to the front.
    if (CmObject* open = shown.getEditorWindow(); open && open->isA("PTrackEffectWindow"))
    {
        auto* view = static_cast<PTrackEffectWindow*>(open);
        if (UWindow* window = view->getWindow()) window->bringToFront();
        view->retain();
        return view;
    }
    return new PTrackEffectWindow(&shown);
}

// Reuses an open window and never opens one. When some window already shows the channel, nothing
// changes, so two windows do not end up on the same channel; otherwise the first view collected is
// switched over.
void PTrackEffectWindow::switchFirstWindowTo(PDeviceNode* node)
{
    if (!node || !node->isA("PMixerChannel")) return;
    auto* shown = static_cast<PMixerChannel*>(node);
    if (findShowing(shown)) return;
    CmArray views(0, 10);
    views.ownership = 0;
    if (UDesktop::collectViews("PTrackEffectWindow", views) > 0)
        static_cast<PTrackEffectWindow*>(views.at(0))->setChannel(shown, false);
}

void PTrackEffectWindow::startUp()
{
    // MIDI channels have a hook of their own because they also supply sections for the track
    // mixer's strips; the general node hook knows the settings view only.
    PDeviceNode::setViewFactory(&trackEffectNodeView);
    PMidiChannel::setViewFactory(&trackEffectMidiView);
    QEBMixerDevice::setSettingsWindowSwitch(&PTrackEffectWindow::switchFirstWindowTo);
    PMidiMixerDevice::setSettingsWindowSwitch(&PTrackEffectWindow::switchFirstWindowTo);
    // The window manager holds its own reference; these last the run.
    if (!gTrackEffectAudioEditors)
        gTrackEffectAudioEditors = new PMixerChannelEditorFactory(
            PMixerChannelEditorFactory::kAudioFactoryName, PMixerChannelEditorFactory::kAudioChannelClass,
            &trackEffectAudioMixer);
    if (!gTrackEffectMidiEditors)
        gTrackEffectMidiEditors = new PMixerChannelEditorFactory(
            PMixerChannelEditorFactory::kMidiFactoryName, PMixerChannelEditorFactory::kMidiChannelClass,
            &trackEffectMidiMixer);
}

void PTrackEffectWindow::shutDown()
{
    trackEffectRemoveFactory(gTrackEffectAudioEditors);
    trackEffectRemoveFactory(gTrackEffectMidiEditors);
}

// ---------------------------------------------------------------------------
// The window factory

PMixerChannelEditorFactory::PMixerChannelEditorFactory(const char8* factoryName,
                                                       const char8* channelClassName, DeviceLookup lookup)
    : name(factoryName ? factoryName : ""), channelClass(channelClassName ? channelClassName : ""),
      device(lookup)
{
}

PMixerChannelEditorFactory::PMixerChannelEditorFactory(const PMixerChannelEditorFactory& other)
    : UWindowFactory(other), name(other.name), channelClass(other.channelClass), device(other.device)
{
}

PMixerChannelEditorFactory::~PMixerChannelEditorFactory() = default;

const char8* PMixerChannelEditorFactory::getID()
{
    // Points into the factory's own string, so it is valid only as long as the factory lives.
    return name.c_str();
}

// Looked up at every call and not kept, because the factory is made at start-up and the mixer may
// come, go or be replaced later.
PDevice* PMixerChannelEditorFactory::getDevice() const
{
    return device ? device() : nullptr;
}

// The channel class tells the two factories apart: both deal with the same kind of window, and
// each claims only those showing a channel of its class.
bool PMixerChannelEditorFactory::ownsWindow(UWindow* window)
{
    PMixerChannel* shown = PTrackEffectWindow::getWindowChannel(window);
    return shown && shown->isA(channelClass.c_str());
}

// The path is written relative to the mixer, the same device from which openWindow searches. The
// window needs no null test of its own: getWindowChannel answers null for a null window, which
// ends the call before the title is read.
bool PMixerChannelEditorFactory::storeWindow(UWindow* window, FAttributes* state, CmObject* context)
{
    if (!state || !trackEffectLayoutActive()) return false;
    PMixerChannel* shown = PTrackEffectWindow::getWindowChannel(window);
    if (!shown) return false;
    String path;
    shown->getPath(path, getDevice());
    state->setWideString("PlugId", path.text16());
    state->setWideString("Title", window->getTitle().text16());
    return UWindowFactory::storeWindow(window, state, context);
}

UWindow* PMixerChannelEditorFactory::openWindow(FAttributes* state, CmObject* /*context*/)
{
    if (!state || !trackEffectLayoutActive()) return nullptr;
    PDevice* mixer = getDevice();
    String path;
    if (!mixer || !trackEffectStoredPath(*state, path)) return nullptr;
    FNode* node = mixer->findByPath(path.text8(), true);
    if (!node || !node->isA("PMixerChannel")) return nullptr;
    // Goes through the channel's own view creation, so a settings window already open for the
    // channel can come back instead of a second one.
    CmObject* made = static_cast<PMixerChannel*>(node)->createView(PDeviceNode::kSettingsView, 0);
    if (!made) return nullptr;
    // The window is fetched before the reference from createView is released; after that the view
    // lives on through its window.
    UWindow* window = made->isA("UView") ? static_cast<UView*>(made)->getWindow() : nullptr;
    made->releaseRef();
    if (!window) return nullptr;
    // A missing or empty stored title leaves the one setChannel gave the window.
    if (String title; state->getString("Title", title) && !title.isEmpty()) window->setTitle(title.text16());
    window->restoreAttributes(*state);
    return window;
}
