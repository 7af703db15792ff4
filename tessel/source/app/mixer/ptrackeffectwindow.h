#pragma once
// A mixer channel's settings window. Its content is the skin's template named
// after the channel's class with "Settings" appended ("QEBAudioChannelSettings",
// "PMidiChannelSettings"), built with the channel as controller, so the skin
// decides what each kind of channel's settings show. The window adds what all
// of them share: the channel's name as title, the "Edit" commands on the
// shown channel, the arrow keys stepping the track mixer's selection, and the
// audio mixer's settings file items in the context menu.
//
// The channel owns its window: its view of kind 0 makes one on the first
// request (through the view factories the start-up record installs), the
// window tells the channel it shows it, and a later request brings the same
// window to the front. While a window shows an audio channel it counts once
// in the audio mixer's open settings windows. The mixers' selection switches
// the first open window to the chosen channel unless one shows it already.
//
// PMixerChannelEditorFactory stores these windows in window layouts by the
// channel's node path below its mixer device, and opens them again from it.

#include "gui/views/ubaseview.h"
#include "gui/windows/uwindowfactory.h"

#include <string>

class FAttributes;
class PDevice;
class PDeviceNode;
class PMixerChannel;
class QEBMixerDevice;
class UKeyCode;
class UWindow;

class PTrackEffectWindow : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackEffectWindow, UBaseView)

    static constexpr int32 kWindowStyle = 0x421F2;
    static constexpr const char8* kTemplateSuffix = "Settings";
    static constexpr const char8* kAudioChannelClass = "QEBChannel";
    // The channel values the "Edit" commands switch.
    static constexpr int32 kMuteTag = 1027;
    static constexpr int32 kSoloTag = 1028;
    static constexpr int32 kSelectedTag = 4000;
    static constexpr int32 kRecordEnableTag = 4002;
    static constexpr int32 kSoloDefeatTag = 8203;
    // The mixer device's copy and paste, and its selected channel index.
    static constexpr int32 kCopyTag = 8196;
    static constexpr int32 kPasteTag = 8197;

    // Shows the channel, in a window of its own of the kind stored for the
    // class (a document window the first time), on the desktop.
    explicit PTrackEffectWindow(PMixerChannel* channel);
    PTrackEffectWindow(const PTrackEffectWindow&) = delete;
    PTrackEffectWindow& operator=(const PTrackEffectWindow&) = delete;
    ~PTrackEffectWindow() override;
    CmObject* clone() const override { return nullptr; }

    // Rebuilds the content for the channel; nothing when it is shown already
    // unless `force`.
    void setChannel(PMixerChannel* channel, bool force);
    PMixerChannel* getChannel() const { return channel; }
    UView* getContent() const { return content; }

    bool notify(FMessage& message) override;
    bool onKeyDown(const UKeyCode& key) override;
    // The window is its channel's dependent: a rename (the channel's
    // change 1) shows in the title at once.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The channel a window shows whose first view is a settings window; null
    // for any other window.
    static PMixerChannel* getWindowChannel(UWindow* window);
    // The settings view of a window, or null.
    static PTrackEffectWindow* ofWindow(UWindow* window);
    // The open settings view that shows the channel; null when none does.
    static PTrackEffectWindow* findShowing(PMixerChannel* channel);

    // The channels' view makers and the mixers' selection switch, installed
    // by the start-up record.
    static CmObject* makeChannelView(PMixerChannel& channel);
    static void switchFirstWindowTo(PDeviceNode* channel);
    static void startUp();
    static void shutDown();

private:
    // The track mixer, else the channel's own device.
    PDevice* selectionDevice() const;
    bool isAudioChannel(const PMixerChannel* shown) const;
    int32 interpret(FMessage& message, bool asking);
    void addMixerFileItems(FMessage& message);
    void countIn(bool audio);

    UView* content = nullptr;
    PMixerChannel* channel = nullptr;
    QEBMixerDevice* countedIn = nullptr;
};

class PMixerChannelEditorFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PMixerChannelEditorFactory, UWindowFactory)

    static constexpr const char8* kAudioFactoryName = "QEBChannelEditor";
    static constexpr const char8* kMidiFactoryName = "MidiChannelEditor";
    static constexpr const char8* kAudioChannelClass = "QEBChannel";
    static constexpr const char8* kMidiChannelClass = "PMidiChannel";

    // The mixer device is asked for when needed (the devices come after the
    // start-up records): the audio or the MIDI mixer of the run.
    using DeviceLookup = PDevice* (*)();
    PMixerChannelEditorFactory(const char8* name, const char8* channelClass, DeviceLookup device);
    PMixerChannelEditorFactory(const PMixerChannelEditorFactory& other);
    ~PMixerChannelEditorFactory() override;
    CmObject* clone() const override { return new PMixerChannelEditorFactory(*this); }

    const char8* getID() override;
    // A settings window whose channel is a kind of the factory's class.
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // Both only while the window manager applies or photographs a layout
    // (its flag 4).
    UWindow* openWindow(FAttributes* state, CmObject* context) override;
    bool storeWindow(UWindow* window, FAttributes* state, CmObject* context) override;

    PDevice* getDevice() const;

private:
    std::string name;
    std::string channelClass;
    DeviceLookup device;
};
