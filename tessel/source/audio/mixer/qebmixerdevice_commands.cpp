// The mixer device as a command handler: which commands it takes and what
// each does. Menus, key commands and remotes reach it through the command
// manager's "CanInterpret" and "Interpret".
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "gui/views/ubaseview.h"
#include "base/messages/fmessage.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <algorithm>
#include <vector>

namespace
{

enum class QebMixerCommandKind
{
    kResetMeters,
    kToggle,        // the value of the argument's tag
    kMeterPosition, // to the argument
    kSettingsFile,  // the file code
    kNextSettings,
    kCloseSettings,
};

struct QebMixerCommandRow
{
    const char8* name;
    QebMixerCommandKind kind;
    int32 argument;
};

constexpr QebMixerCommandRow kQebMixerCommands[] = {
    {"Meters: Reset", QebMixerCommandKind::kResetMeters, 0},
    {"Meters: Hold Peaks", QebMixerCommandKind::kToggle, PMixerDevice::kMeterHoldTag},
    {"Meters: Hold Forever", QebMixerCommandKind::kToggle, PMixerDevice::kMeterHoldModeTag},
    {"Meters: Fast Release", QebMixerCommandKind::kToggle, PMixerDevice::kMeterFastTag},
    {"Meters: Input", QebMixerCommandKind::kMeterPosition, 0},
    {"Meters: Pre Fader", QebMixerCommandKind::kMeterPosition, 3},
    {"Meters: Post Fader", QebMixerCommandKind::kMeterPosition, 2},
    {"Meters: Post Panner", QebMixerCommandKind::kMeterPosition, 1},
    {"File: Save Selected Channels", QebMixerCommandKind::kSettingsFile,
     QEBMixerDevice::kSaveSelectedChannels},
    {"File: Load Selected Channels", QebMixerCommandKind::kSettingsFile,
     QEBMixerDevice::kLoadSelectedChannels},
    {"File: Save Instruments", QebMixerCommandKind::kSettingsFile, QEBMixerDevice::kSaveQebSynths},
    {"File: Load Instruments", QebMixerCommandKind::kSettingsFile, QEBMixerDevice::kLoadQebSynths},
    {"File: Save All Mixer Settings", QebMixerCommandKind::kSettingsFile,
     QEBMixerDevice::kSaveAllMixerSettings},
    {"File: Load All Mixer Settings", QebMixerCommandKind::kSettingsFile,
     QEBMixerDevice::kLoadAllMixerSettings},
    {"Settings: Next Settings", QebMixerCommandKind::kNextSettings, 0},
    {"Settings: Close All", QebMixerCommandKind::kCloseSettings, 0},
};

const QebMixerCommandRow* findQebMixerCommand(const FString& name)
{
    // Whole names, case-sensitive.
    for (const QebMixerCommandRow& row : kQebMixerCommands)
        if (name == row.name) return &row;
    return nullptr;
}

// Sets the value with an update, so that its reaction runs at once.
void setWithUpdate(UValue* value, int32 number)
{
    if (value) value->setValueAndUpdate(number);
}

void toggleWithUpdate(UValue* value)
{
    if (value) value->setValueAndUpdate(value->getValue() != 0 ? 0 : 1);
}

} // namespace

bool QEBMixerDevice::interpretCommand(FMessage& message, int32& answer)
{
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return false;
    CmObject* object = message.getObject("Action");
    const GAction* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
    if (asking)
    {
        if (!action || !takesCommand(*action)) return false;
        answer = 1;
        return true;
    }
    answer = action ? runCommand(message, *action) : -1;
    return true;
}

bool QEBMixerDevice::takesCommand(const GAction& action)
{
    return action.getCategory() == kMixerCommandCategory ||
           action.isAction(kAudioCommandCategory, kConstrainDelayCommand) ||
           (action.isAction(kDevicesCommandCategory, kRoutingCommand) && getRoutingWindowMaker());
}

int32 QEBMixerDevice::runCommand(FMessage& message, const GAction& action)
{
    if (action.isAction(kAudioCommandCategory, kConstrainDelayCommand))
    {
        // Taken even while the constraint cannot be switched, so that no
        // other handler acts on it.
        // Found by tag, which links the value to the device, so its reaction
        // runs.
        if (UValue* value = getParameterByTag(kDelayCompConstrainedTag); value && value->isEnabled())
            toggleWithUpdate(value);
        return 1;
    }
    if (action.isAction(kDevicesCommandCategory, kRoutingCommand)) return openRoutingWindow() ? 1 : 0;
    if (!(action.getCategory() == kMixerCommandCategory)) return 0;

    const QebMixerCommandRow* row = findQebMixerCommand(action.getName());
    if (!row)
    {
        // Linking acts on this mixer's own selection.
        if (interpretGroupCommand(message) >= 0) return 1;
        PTrackMixerDevice* trackMixer = PTrackMixerDevice::getInstance();
        return trackMixer && trackMixer->notify(message) ? 1 : 0;
    }
    switch (row->kind)
    {
    case QebMixerCommandKind::kResetMeters:
        resetMeters(true, true);
        break;
    case QebMixerCommandKind::kToggle:
        toggleWithUpdate(getParameterByTag(row->argument));
        break;
    case QebMixerCommandKind::kMeterPosition:
        setWithUpdate(getParameterByTag(kMeterPositionTag), row->argument);
        break;
    case QebMixerCommandKind::kSettingsFile:
        mixerSettingsFile(row->argument);
        break;
    case QebMixerCommandKind::kNextSettings:
        showNextSettingsView();
        break;
    case QebMixerCommandKind::kCloseSettings:
        closeSettingsViews();
        break;
    }
    return 1;
}

void QEBMixerDevice::showNextSettingsView()
{
    CmArray views(0, 10);
    UDesktop::collectViews(kSettingsViewClass, views);
    if (views.count() < 2) return;
    auto* first = static_cast<UView*>(views.at(0));
    auto* last = static_cast<UView*>(views.at(views.count() - 1));
    if (last == first) return;
    UWindow* firstWindow = first->getWindow();
    UWindow* lastWindow = last->getWindow();
    if (firstWindow && lastWindow && !lastWindow->isTypeOf(firstWindow->className()))
        UBaseView::windowize(last, UBaseView::kWindowOfItsOwn);
    if (UWindow* window = last->getWindow()) window->bringToFront();
}

void QEBMixerDevice::closeSettingsViews()
{
    CmArray views(0, 10);
    UDesktop::collectViews(kSettingsViewClass, views);
    // Each window once, however many settings views it shows; attached
    // windows come after their host, so closing from the end never reaches a
    // window its host's closing already took.
    std::vector<UWindow*> windows;
    for (int32 i = 0; i < views.count(); ++i)
        if (UWindow* window = static_cast<UView*>(views.at(i))->getWindow();
            window && std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    views.removeAll();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        (*window)->close();
}
