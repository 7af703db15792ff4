#pragma once
// TMetronomeDialog, the modal dialog "Metronome Setup": the metronome's MIDI
// click, audio click, count-in and click options, and the transport device's
// pre-roll and post-roll. The GUI description's template
// "MetronomeSetupDialog" lays it out; the dialog is its controller and makes
// each value on the first request, from the metronome's settings group.
//
// Some changes act at once: note, velocity and channel changes preview the
// click through the metronome's own port, and the beep, sound and custom
// switches go to the audio click straight away (they stay after Cancel until
// the metronome next reads its settings). OK writes every setting and makes
// the metronome read them again; the output menu edits a port of the
// dialog's own, "Fake", so that nothing is reconnected before OK.

#include "base/controller/icontroller.h"
#include "base/strings/fstring.h"
#include "gui/dialogs/umodaldialog.h"

class PMidiOutput;
class PPortValue;
class TMetronome;
class TSignatureValue;
class UIntValue;
class UStringValue;
class UValue;

class TMetronomeDialog : public UModalDialog, public IController
{
    CM_DECLARE_CLASS_IDENTITY(TMetronomeDialog, UModalDialog)

    static constexpr const char8* kTemplate = "MetronomeSetupDialog";
    static constexpr const char16* kHelpTopic = u"metronomedialog";
    // The folder of the last chosen sound.
    static constexpr const char* kMediaPathKey = "Media Path";
    static constexpr const char16* kNotConnected = u"Not Connected";

    // Controller tags of the values that act at once.
    enum Tags : int32
    {
        kOutputTag = 1000,
        kMidiClickTag = 1001,
        kHighNoteTag = 1002,
        kHighVelocityTag = 1003,
        kLowNoteTag = 1004,
        kLowVelocityTag = 1005,
        kAudioClickTag = 1006,
        kBeepTag = 1007,
        kBeepVolumeTag = 1008,
        kCustomTag = 1009,
        kHighBrowseTag = 1010,
        kHighSoundVolumeTag = 1011,
        kLowBrowseTag = 1012,
        kLowSoundVolumeTag = 1013,
        kPrecountTag = 1014,
        kSignatureOptionTag = 1016,
        kBeepPitchLoTag = 1021,
        kBeepPitchHiTag = 1022,
        kBeepVolumeHiTag = 1023,
        kChannelTag = 4006,
    };

    TMetronomeDialog();
    TMetronomeDialog(const TMetronomeDialog&) = delete;
    TMetronomeDialog& operator=(const TMetronomeDialog&) = delete;
    ~TMetronomeDialog() override;
    CmObject* clone() const override { return nullptr; }

    // The command "Metronome Setup": creates, runs and releases the dialog;
    // false when the loaded description has no such template.
    static bool run();
    // Installs run as the transport device's metronome setup (the start-up hook).
    static void install();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return UModalDialog::addRef(); }
    uint32 release() override { return UModalDialog::release(); }

    // IController
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override { return findValue(path); }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    // Remembers the two browse buttons and gives them the sound's path as tip.
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override {}

    // The value of the name, made on the first request; other names go to the base.
    UValue* findValue(const char8* name);
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;

    // The output choice as OK stores it.
    const FString& getOutputDeviceName() const { return outputDeviceName; }
    const FString& getOutputPortName() const { return outputPortName; }
    PMidiOutput* getPreviewPort() const { return previewPort; }
    UView* getHighBrowseView() const { return highBrowseView; }
    // Writes every setting and resets the metronome (what OK does).
    void storeSettings();

private:
    struct Entry
    {
        const char8* name;
        UValue* value;
    };
    UValue* makeValue(const char8* name);
    UValue* made(const char8* name) const;
    int32 intOf(const char8* name) const;
    int32 stored(const char8* key, int32 fallback) const;
    double level() const;
    void outputChanged();
    void preview(bool high);
    void browse(bool high);
    void keep(const char8* name, UValue* value);

    TMetronome* metronome = nullptr;
    FString outputDeviceName;
    FString outputPortName;
    PMidiOutput* previewPort = nullptr;
    Entry values[34] = {};
    int32 valueCount = 0;
    UView* highBrowseView = nullptr;
    UView* lowBrowseView = nullptr;
};
