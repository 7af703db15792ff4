// The seven display preferences of audio events.

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/ptimeview.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

namespace
{

// Registers the audio event preferences with the preference manager and keeps the static display
// settings of PAudioEventImage in step with them. registerPreferences() walks a table of rows,
// builds one preference value per row, loads it and files it under a menu path. Loading and later
// edits both arrive at audioPreferenceCallback(), which hands value and tag to
// preferenceChanged(). There the id picks the setting, and data flows either into it or back to
// the value. A changed setting makes the time editors redraw, while the wheel setting goes into
// PTimeView::displayOptions instead.
const UTranslatedString& audioPrefEventDisplayText = AudioViewTexts::eventDisplay;
const UTranslatedString audioPrefEditingText(u"Editing");
const UTranslatedString audioPrefAudioText(u"Audio");
const UTranslatedString& audioPrefSolidText = AudioViewTexts::solid;
const UTranslatedString& audioPrefFramedText = AudioViewTexts::framed;
const UTranslatedString& audioPrefSolidFramedText = AudioViewTexts::solidAndFramed;

struct AudioPreferenceRow
{
    // Comes back to preferenceChanged() as the tag of the value, so a new row also needs a case in
    // the switch there; unknown ids are ignored.
    int32 id;
    // Held by reference, so the text is asked for at registration and not when the table is set
    // up.
    const UTranslatedString& title;
    // Group and key say where the value is stored, independently of the title. Renaming either one
    // cuts users off from the setting they have saved.
    const char8* group;
    const char8* key;
    bool editing; // under "Editing" rather than "Event Display"
};

const AudioPreferenceRow kAudioPreferenceRows[] = {
    {PAudioEventImage::kWaveStylePreference, AudioViewTexts::waveImageStyle, "PAudioImage", "Wave Style",
     false},
    {PAudioEventImage::kVolumeCurvesPreference, AudioViewTexts::showVolumeCurvesAlways, "PAudioImage",
     "Show Volume Curves Always", false},
    {PAudioEventImage::kFadesOnTopPreference, AudioViewTexts::fadeHandlesOnTop, "PAudioImage",
     "Fades Always on Top", false},
    {PAudioEventImage::kThickFadesPreference, AudioViewTexts::thickFadeLines, "PAudioImage",
     "Thick Fades Lines", false},
    {PAudioEventImage::kShowWaveformsPreference, AudioViewTexts::showWaveforms, "PAudioImage",
     "Show Waveforms", false},
    {PAudioEventImage::kModulationPreference, AudioViewTexts::backgroundColorModulation, "PAudioImage",
     "Background Color Modulation", false},
    {PAudioEventImage::kWheelPreference, AudioViewTexts::mouseWheelForVolumeAndFades, "Audio",
     "Use Mouse Wheel for Event Volume", true},
};

// Whether the manager holds the style preference already: every manager
// gets the preferences once.
bool audioPreferencesFiled(GPreferenceManager& manager, const char16* title)
{
    const char16* path[] = {audioPrefEventDisplayText.getText(), audioPrefAudioText.getText(), nullptr};
    CmLinkedList filed;
    // A failed lookup counts as not filed yet, so registration goes ahead.
    if (!manager.collectPreferences(path, filed)) return false;
    bool found = false;
    CmIterator* each = filed.newIterator();
    while (!each->done())
    {
        CmObject* object = each->next();
        if (object && object->isA("GPreference") && static_cast<GPreference*>(object)->getName() == title)
            found = true;
    }
    delete each;
    return found;
}

void audioPreferenceCallback(UValue* value, int32 direction)
{
    // Only kWriteState moves the value into the setting; with any other direction the setting is
    // copied out to the value.
    if (value)
        PAudioEventImage::preferenceChanged(value, value->getTag(),
                                            direction == GPreferenceValue::kWriteState);
}

void applyWheelFlag(bool wheelEdits)
{
    // Turning the preference on sets the bit that makes the view ignore the wheel. The other
    // display option bits stay as they are.
    if (wheelEdits)
        PTimeView::displayOptions |= PTimeView::kIgnoresWheel;
    else
        PTimeView::displayOptions &= ~PTimeView::kIgnoresWheel;
}

// Every time editor window redraws once, through one deferred message.
void refreshTimeEditors()
{
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        CmObject* owner = window ? window->getController() : nullptr;
        if (!owner || !owner->isA("PTimeEditController")) continue;
        window->invalidate();
        if (UView* frame = static_cast<PTimeEditController*>(owner)->getFrameView())
        {
            FMessage message("invalid");
            frame->notify(message);
        }
    }
    UDesktop* desktop = UDesktop::getDesktop();
    FMessenger* messenger = FMessenger::instance();
    // Posting only while the desktop has no message waiting keeps a run of quick changes from
    // queuing one redraw each.
    if (desktop && messenger && !messenger->hasMessages(static_cast<CmObject*>(desktop)))
        messenger->postMessage(static_cast<CmObject*>(desktop), new FMessage("redrawWindow"), true);
}

FInitializer audioEventImageInitializer(&PAudioEventImage::registerPreferences, "PAudioEventImage");

} // namespace

void PAudioEventImage::preferenceChanged(UValue* value, int32 id, bool apply)
{
    if (!value) return;
    bool* flag = nullptr;
    switch (id)
    {
    case kVolumeCurvesPreference:
        flag = &showVolumeCurves;
        break;
    case kFadesOnTopPreference:
        flag = &fadesOnTop;
        break;
    case kThickFadesPreference:
        flag = &thickFadeLines;
        break;
    case kShowWaveformsPreference:
        flag = &showWaveforms;
        break;
    case kModulationPreference:
        flag = &backgroundModulation;
        break;
    case kWheelPreference:
        flag = &wheelEditsEvents;
        break;
    case kWaveStylePreference:
        break;
    default:
        return;
    }
    if (!apply)
    {
        // Only the wave style gets here without a flag, as unknown ids have already returned.
        // Switches are reported as 1 or 0, the style as its number.
        value->setValue(flag ? (*flag ? 1 : 0) : waveStyle);
        return;
    }
    bool changed = false;
    if (flag)
    {
        const bool state = value->getValue() != 0;
        // Compared before the assignment below, which would otherwise hide the change. A value of
        // 2 counts as on, so with the flag already true nothing has changed.
        changed = state != *flag;
        *flag = state;
    }
    else
    {
        changed = value->getValue() != waveStyle;
        waveStyle = value->getValue();
    }
    // The wheel bit is set again even without a change, which does no harm, and needs no redraw.
    // The other settings redraw only on a real change, so loading a value equal to the current one
    // costs nothing.
    if (id == kWheelPreference)
        applyWheelFlag(wheelEditsEvents);
    else if (changed)
        refreshTimeEditors();
}

bool PAudioEventImage::registerPreferences()
{
    // Done before the early return, so the view option matches the flag even without a manager or
    // when the preferences are already filed.
    applyWheelFlag(wheelEditsEvents);
    GPreferenceManager* manager = GPreferenceManager::instance();
    // The first row stands for the whole table. It has to remain an "Event Display" row, because
    // that is the only path the check searches.
    if (!manager || audioPreferencesFiled(*manager, kAudioPreferenceRows[0].title.getText())) return true;
    for (const AudioPreferenceRow& row : kAudioPreferenceRows)
    {
        GPreferenceValue* preference = nullptr;
        if (row.id == kWaveStylePreference)
        {
            const char16* styles[] = {audioPrefSolidText.getText(), audioPrefFramedText.getText(),
                                      audioPrefSolidFramedText.getText(), nullptr};
            preference = new GPreferenceValue(GPreferenceValue::kChoice, row.title.getText(),
                                              &audioPreferenceCallback, row.id, new UStringListValue(styles));
        }
        else
            preference = new GPreferenceValue(GPreferenceValue::kOnOff, row.title.getText(),
                                              &audioPreferenceCallback, row.id);
        // Has to come before load(), which needs to know the storage place.
        preference->setDefaultsLocation(row.group, row.key);
        if (!row.editing) preference->setCategory("Audio");
        // The stored value comes in through the callback.
        preference->load();
        // The wheel row ends up under "Editing", "Audio"; the others under "Event Display",
        // "Audio". The null ends the path.
        const char16* path[] = {row.editing ? audioPrefEditingText.getText()
                                            : audioPrefEventDisplayText.getText(),
                                audioPrefAudioText.getText(), nullptr};
        manager->addPreference(preference, path);
    }
    return true;
}
