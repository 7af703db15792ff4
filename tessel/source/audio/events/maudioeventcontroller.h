#pragma once
// The info line of audio events: the clip's name, the description, the snap
// point, the fade lengths, the volume in dB and the fine tune of the selected
// events, each change an undoable command for every selected event. With
// several events selected a relative change keeps the events' differences:
// every other event moves by as much as the reference (the first selected)
// does. While the transport's edit mode is on, locating a field moves the
// project cursor to the place it shows. Registered as the "EventController" and "MultiEventController"
// components of "MAudioEvent".

#include "model/events/meventinfocontroller.h"

class TTimeValue;
class UFloatValue;
class UIntDefValue;
class UStringListValue;
class UStringValue;

class MAudioEventController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MAudioEventController, MEventInfoController)

    enum Tags : int32
    {
        kFileNameTag = 141426,
        kEventNameTag = 141427,
        kSnapPointTag = 141428,
        kVolumeTag = 141429,
        kFadeInTag = 141430,
        kFadeOutTag = 141431,
        kFollowTransposeTag = 141432,
        kTuneTag = 141434,
    };
    static constexpr const char* kViewTemplate = "AudioEventInfoView";
    static constexpr float kMinimumDb = -60.0f;
    static constexpr float kMaximumDb = 24.0f;

    MAudioEventController(const std::vector<MEvent*>& selection, MContext* context);
    ~MAudioEventController() override;

    // Entries of "followGlobalTranspose".
    enum FollowTranspose : int32
    {
        kIndependent = 0,
        kFollow = 1,
    };

    // "fileName", "eventName", "snapPoint", "fadeIn", "fadeOut", "volume",
    // "followGlobalTranspose" and "tune", made on first use and filled at once.
    UValue* getValue(const char* name) override;
    void updateValue(int32 tag, MEvent* event, MContext* context) override;
    // The offset is applied by commitValue, clamped to the clip, not as the
    // field changes.
    void update(CmObject* sender, int32 code) override;
    MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                          bool& performed, MEvent* reference, MContext* referenceContext,
                          bool relative) override;

    // The undo title of a change of the field; null for tags not of this kind.
    static const char16* getActionName(int32 tag);
    // Only the clip's name is the event's name.
    static bool isNameField(int32 tag) { return tag == kFileNameTag; }
    // Applies the field's current value to the selection under its undo
    // title; false when nothing changed or an event refused the value.
    bool commitValue(int32 tag, bool relative);
    // Steps the field's value: the snap point one step by the sign, the
    // volume 0.1 dB and the tune one cent a step, the fades step by step.
    // The change is committed by commitValue.
    void stepValue(int32 tag, int32 steps);
    // The audio fields step and commit at once, each selected event by as
    // much as the first (the wheel over an event); others are the base's.
    void nudgeValue(const char8* name, int32 steps) override;
    // The value bound to the tag, when it has been made.
    UValue* valueOfTag(int32 tag) const;
    // In edit mode the snap point moves the project cursor to its time, the
    // fade-in to its end and the fade-out to its start; true when it moved.
    bool locate(int32 tag);

    const char* getViewTemplate() const { return kViewTemplate; }

    // Cents of a pitch factor after its whole semitones (-49 to 50), and
    // both parts combined into a factor by repeated multiplication.
    static int32 pitchFactorToSemitones(double factor);
    static int32 pitchFactorToCents(double factor);
    static double semitonesCentsToFactor(int32 semitones, int32 cents);

private:
    UStringValue* fileName = nullptr;
    UStringValue* eventName = nullptr;
    TTimeValue* snapPoint = nullptr;
    TTimeValue* fadeIn = nullptr;
    TTimeValue* fadeOut = nullptr;
    UFloatValue* volume = nullptr;
    UStringListValue* followTranspose = nullptr;
    UIntDefValue* tune = nullptr;
};
