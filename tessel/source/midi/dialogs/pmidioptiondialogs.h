#pragma once
// The options of the MIDI functions and their dialogs. The options live in
// six groups of the preference pool ("Defaults.xml"), filled at start-up;
// the dialogs of Delete Notes, Dissolve Part and MIDI merge and the value
// ranges of the velocity dialog work on plain values, so that what a dialog
// offers, enables and stores is the same with or without a window.
//
// A dialog runs through one seam: the installed runner plays the user (the
// program's window, PMidiOptionWindow, or a test's script) and ends with the
// OK (1) or Cancel (-1) tag handed to `update`. Without a runner a dialog
// closes as cancelled and nothing is stored. Each dialog describes its
// controls, in order, so that the window is built from the description
// without knowing the dialog's class.

#include "base/object/cmobject.h"

#include <functional>
#include <vector>

class FDefaults;
class UStringListValue;
class UValue;

// Group names and start-up.
struct PMidiOptionGroups
{
    static constexpr const char8* kTranspose = "MidiTranspose";
    static constexpr const char8* kVelocity = "MidiVelocityDefaults";
    static constexpr const char8* kRemoveNotes = "RemoveNotesDefaults";
    static constexpr const char8* kTapTempo = "TapTempoDefaults";
    static constexpr const char8* kMerge = "MidiMergeDefaults";
    static constexpr const char8* kLegato = "LegatoDefaults";

    // The start-up hooks, one a group; each answers true.
    static bool initTranspose();
    static bool initVelocity();
    static bool initRemoveNotes();
    static bool initTapTempo();
    static bool initMerge();
    static bool initLegato();
};

class PMidiOptionDialog : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PMidiOptionDialog, CmObject)

    static constexpr int32 kOkTag = 1;
    static constexpr int32 kCancelTag = -1;
    // Plays the user; ends by handing tag 1 or -1 to `update`.
    using Runner = std::function<void(PMidiOptionDialog& dialog)>;

    PMidiOptionDialog(const char16* title, const char16* helpTopic) : title(title), helpTopic(helpTopic) {}
    PMidiOptionDialog(const PMidiOptionDialog&) = delete;
    CmObject* clone() const override { return nullptr; }

    // One control of the dialog's window, bound to one of its values. The
    // controls stand in rows, top to bottom; two may share a row (column 0
    // at the left). Radio buttons of one index value form one group, each
    // standing for its `choice`.
    struct Control
    {
        enum Kind : int32
        {
            kValueBox,
            kCheckBox,
            kOptionMenu,
            kRadioButton,
            // A length bar (PBarRange) over ticks, in one bar at first;
            // `choice` holds its style flags.
            kBarRange,
        };
        Kind kind = kValueBox;
        UValue* value = nullptr;
        // Translated; empty for none. A value box shows `unit` after it.
        const char16* label = u"";
        const char16* unit = u"";
        int32 row = 0;
        int32 column = 0;
        int32 choice = 0;
        bool enabled = true;
    };
    // The controls as they stand now (labels follow the dialog's state).
    virtual void describe(std::vector<Control>& controls) const = 0;
    // The window's width in pixels.
    virtual int32 getWindowWidth() const { return 300; }

    // Runs the dialog modally; closed afterwards.
    void run();
    // A change of a value (its tag says which); 1 and -1 end the dialog.
    virtual void update(UValue* sender) = 0;
    using CmObject::update;
    void close() { closed = true; }
    bool isClosed() const { return closed; }
    const char16* getTitle() const { return title; }
    const char16* getHelpTopic() const { return helpTopic; }

    // Answers the runner installed before; an empty one removes it.
    static Runner setRunner(Runner runner);

protected:
    // A value with the tag that reports to the dialog.
    static void tag(UValue* value, int32 number);

private:
    const char16* title;
    const char16* helpTopic;
    bool closed = false;
};

// "Delete Notes": thresholds for short and soft notes.
class PRemoveNotesSetupDialog : public PMidiOptionDialog
{
    CM_DECLARE_CLASS_IDENTITY(PRemoveNotesSetupDialog, PMidiOptionDialog)

    static constexpr const char8* kGroup = PMidiOptionGroups::kRemoveNotes;
    static constexpr int32 kUseTicksTag = 1004;
    static constexpr int32 kUseVelocityTag = 1005;
    // Framed, with the menu of spans.
    static constexpr int32 kLengthBarStyle = 9;

    PRemoveNotesSetupDialog();
    ~PRemoveNotesSetupDialog() override;

    void update(UValue* sender) override;
    using CmObject::update;
    void describe(std::vector<Control>& controls) const override;
    bool isConfirmed() const { return confirmed; }

    UValue* getMinimumTicks() const { return minimumTicks; }
    UValue* getMinimumVelocity() const { return minimumVelocity; }
    UValue* getUseTicks() const { return useTicks; }
    UValue* getUseVelocity() const { return useVelocity; }
    UStringListValue* getCombination() const { return combination; }

private:
    // The enabling rule for a criterion that changed.
    void applyRule(UValue* criterion);

    UValue* minimumTicks;
    UValue* minimumVelocity;
    UValue* useTicks;
    UValue* useVelocity;
    UStringListValue* combination;
    bool confirmed = false;
};

// "Dissolve Part": separate channels or pitches.
class PMidiDissolveOptionsDialog : public PMidiOptionDialog
{
    CM_DECLARE_CLASS_IDENTITY(PMidiDissolveOptionsDialog, PMidiOptionDialog)

    static constexpr int32 kSeparateChannels = 0;
    static constexpr int32 kSeparatePitches = 1;

    PMidiDissolveOptionsDialog(bool canSeparateChannels, bool canSeparatePitches, bool* optimizedDisplayOut);
    ~PMidiDissolveOptionsDialog() override;

    void update(UValue* sender) override;
    using CmObject::update;
    void describe(std::vector<Control>& controls) const override;
    bool isCancelled() const { return cancelled; }
    // The radio group: 0 "Separate Channels", 1 "Separate Pitches".
    UValue* getChoice() const { return choice; }
    UValue* getOptimizedDisplay() const { return optimizedDisplay; }
    bool isChannelsEnabled() const { return channelsEnabled; }
    bool isPitchesEnabled() const { return pitchesEnabled; }

private:
    UValue* choice;
    UValue* optimizedDisplay;
    bool channelsEnabled;
    bool pitchesEnabled;
    bool* optimizedDisplayOut;
    bool cancelled = true;
};

// "MIDI Merge Options": four switches.
class PMidiMergeOptionsDialog : public PMidiOptionDialog
{
    CM_DECLARE_CLASS_IDENTITY(PMidiMergeOptionsDialog, PMidiOptionDialog)

    enum Box : int32
    {
        kIncludeInserts = 0,
        kIncludeSends = 1,
        kEraseDestination = 2,
        kIncludeChase = 3,
    };

    explicit PMidiMergeOptionsDialog(bool showWarning);
    ~PMidiMergeOptionsDialog() override;

    void update(UValue* sender) override;
    using CmObject::update;
    void describe(std::vector<Control>& controls) const override;
    bool isCancelled() const { return cancelled; }
    UValue* getBox(int32 box) const { return box >= 0 && box < 4 ? boxes[box] : nullptr; }
    bool isWarningShown() const { return showWarning; }

private:
    UValue* boxes[4];
    bool showWarning;
    bool cancelled = true;
};

// "Velocity": add/subtract, compress/expand or limit. The box labels and
// unit texts follow the type, as the window shows them.
class PVelocitySetupDialog : public PMidiOptionDialog
{
    CM_DECLARE_CLASS_IDENTITY(PVelocitySetupDialog, PMidiOptionDialog)

    static constexpr const char8* kGroup = PMidiOptionGroups::kVelocity;
    static constexpr int32 kTypeTag = 1002;
    static constexpr int32 kValue1Tag = 1003;
    static constexpr int32 kValue2Tag = 1004;
    enum Type : int32
    {
        kAddSubtract = 0,
        kCompressExpand = 1,
        kLimit = 2,
    };

    // Starts from "MidiVelocityDefaults" when the group exists.
    PVelocitySetupDialog();
    ~PVelocitySetupDialog() override;

    void update(UValue* sender) override;
    using CmObject::update;
    void describe(std::vector<Control>& controls) const override;
    bool isConfirmed() const { return confirmed; }

    // 0 "Add/Subtract", 1 "Compress/Expand", 2 "Limit"; others change nothing.
    void applyTypeRange(int32 type);
    UStringListValue* getType() const { return type; }
    UValue* getValue1() const { return value1; }
    UValue* getValue2() const { return value2; }
    const char16* getValue1Label() const { return value1Label; }
    const char16* getValue1Unit() const { return value1Unit; }
    const char16* getValue2Label() const { return value2Label; }

private:
    UStringListValue* type;
    UValue* value1;
    UValue* value2;
    const char16* value1Label = u"";
    const char16* value1Unit = u"";
    const char16* value2Label = u"";
    bool confirmed = false;
};

// What the transpose dialog hands back on OK.
struct PTransposeSettings
{
    int32 amount = 0;
    int32 topNote = 127;
    int32 bottomNote = 0;
    bool useRange = false;
    bool useScaleCorrection = false;
    int32 keyNote = 0;
    int32 scaleNumber = 0;
    int32 keyContext = 0;
    int32 oldScale = 0;
};

// "Transpose": semitones, an optional scale correction and an optional note
// range that notes are folded into by octaves.
class PTransposeSetupDialog : public PMidiOptionDialog
{
    CM_DECLARE_CLASS_IDENTITY(PTransposeSetupDialog, PMidiOptionDialog)

    static constexpr const char8* kGroup = PMidiOptionGroups::kTranspose;
    static constexpr int32 kTopNoteTag = 1001;
    static constexpr int32 kBottomNoteTag = 1002;
    static constexpr int32 kUseRangeTag = 1003;
    static constexpr int32 kUseScaleCorrectionTag = 1004;
    static constexpr int32 kKeyNoteTag = 1005;
    static constexpr int32 kScaleNumberTag = 1006;
    static constexpr int32 kKeyContextTag = 1007;
    static constexpr int32 kOldScaleTag = 1008;

    // Starts from "MidiTranspose" when the group exists; fills `settings`
    // on OK only.
    explicit PTransposeSetupDialog(PTransposeSettings& settings);
    ~PTransposeSetupDialog() override;

    void update(UValue* sender) override;
    using CmObject::update;
    void describe(std::vector<Control>& controls) const override;
    int32 getWindowWidth() const override { return 290; }
    bool isConfirmed() const { return confirmed; }

    UValue* getAmount() const { return amount; }
    UValue* getUseScaleCorrection() const { return useScaleCorrection; }
    UValue* getKeyContext() const { return keyContext; }
    UValue* getOldScale() const { return oldScale; }
    UValue* getKeyNote() const { return keyNote; }
    UValue* getScaleNumber() const { return scaleNumber; }
    UValue* getUseRange() const { return useRange; }
    UValue* getTopNote() const { return topNote; }
    UValue* getBottomNote() const { return bottomNote; }

private:
    void enableRange();
    void enableScale();

    UValue* amount;
    UValue* useScaleCorrection;
    UValue* keyContext;
    UValue* oldScale;
    UValue* keyNote;
    UValue* scaleNumber;
    UValue* useRange;
    UValue* topNote;
    UValue* bottomNote;
    PTransposeSettings& settings;
    bool confirmed = false;
};
