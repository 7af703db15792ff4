#include "media/browser/selectdialogs.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/vstring.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/urect.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "media/browser/applyclientstate.h"
#include "media/browser/mediabrowserscheme.h"
#include "media/browser/selectcontroller.h"

#include <string>
#include <utility>

namespace WzMedia
{

namespace
{

constexpr uint32 kTreeOnlyFlag = 0x20;
constexpr uint32 kSelectModeFlag = 0x80;
constexpr uint32 kApplyEachFlag = 0x800;
constexpr uint32 kLocationFlags = 0x200A0;

SelectDialogs::PopupRunner& popupRunner()
{
    static SelectDialogs::PopupRunner runner;
    return runner;
}

// The caller's client goes back into the configuration however the call
// ends, since the state that stood in for it is gone by then.
class ClientScope
{
public:
    explicit ClientScope(MediaBrowserConfiguration& configuration)
        : configuration(configuration), kept(configuration.getClient())
    {
        if (kept)
        {
            state = new ApplyClientState(kept);
            configuration.setClient(state);
        }
    }
    ~ClientScope()
    {
        configuration.setClient(kept);
        if (state) state->releaseRef();
    }
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

    ApplyClientState* getState() const { return state; }

private:
    MediaBrowserConfiguration& configuration;
    ISelectMediaClient* kept;
    ApplyClientState* state = nullptr;
};

// The controller goes before the state: its browser talks to the state.
struct ControllerScope
{
    explicit ControllerScope(MediaBrowserConfiguration* configuration) : controller(new SelectController(configuration)) {}
    ~ControllerScope() { controller->releaseRef(); }
    ControllerScope(const ControllerScope&) = delete;
    ControllerScope& operator=(const ControllerScope&) = delete;
    SelectController* controller;
};

Veltraxon::String titleOf(const MediaBrowserConfiguration& configuration)
{
    Veltraxon::String title;
    if (!configuration.windowTitle.empty())
        title.assign(configuration.windowTitle.c_str());
    else
        title.fromUtf8(configuration.title.c_str());
    return title;
}

// Builds the template's view, moves it to the target (the placement's top
// left, or centred on the main screen), opens it as a pop-up kept on the
// screen that holds the target and runs it until it closes. False when the
// template or the window is missing.
bool runPopup(SelectController& controller, const char8* templateName, const URect* placement, bool centre)
{
    MediaBrowserConfiguration& configuration = *controller.getConfiguration();
    UView* view = UGuiDescription::createView(templateName, &controller);
    if (!view) return false;
    auto* base = dynamic_cast<UBaseView*>(view);
    if (!base)
    {
        view->releaseRef();
        return false;
    }
    if (!configuration.name.empty())
    {
        Veltraxon::String id;
        id.fromUtf8(configuration.name.c_str());
        base->setSettingsName(id.text16());
    }
    base->setScheme(MediaBrowserScheme::instance());
    // Escape tells the browser, which resets the client, and closes; Return
    // closes keeping the choice.
    base->setWindowStyle(base->getWindowStyle() | static_cast<int32>(UWindow::kKeysClose));
    // The window is named by the caller's title, as the modal dialog is.
    if (const Veltraxon::String title = titleOf(configuration); !title.isEmpty()) base->setTitle(title.text16());
    URect frame = base->getFrameRect();
    if (centre || !placement) UDesktop::centerOnMainScreen(frame);
    const UPoint target = placement && !centre ? UPoint(placement->left, placement->top) : UPoint(frame.left, frame.top);
    frame.moveTo(target);
    base->setFrameRect(frame, false);

    UWindow* window = base->windowize(UBaseView::kPopupWindow, false, true);
    // The window holds the view now; without one the view is ours to let go.
    if (!window)
    {
        base->releaseRef();
        return false;
    }
    URect placed = window->getFrameRect();
    placed.moveTo(target);
    UDesktop::moveRectOntoScreen(target, placed);
    window->setPosition(Veltraxon::Point(placed.left, placed.top));
    window->addRef();
    if (popupRunner())
        popupRunner()(*window);
    else if (auto* popup = dynamic_cast<UPopupWindow*>(window))
        popup->runModal();
    // A loop that could not run (no display) leaves the pop-up open.
    if (!window->isDisposed()) window->dispose();
    window->releaseRef();
    return true;
}

// Step after the dialog: the selected file, handed to the client unless it
// has it already.
FPath* takeSelection(SelectController& controller, ApplyClientState* state)
{
    FPath* result = controller.getSelectedFilePath();
    if (state && result)
    {
        GTreeBusyCursor wait(state);
        FPath* last = state->getLastApplied();
        if (!last || !last->isEqual(result))
        {
            state->apply(result);
            state->flush();
        }
    }
    return result;
}

FPath* runSelect(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement, bool location)
{
    if (!configuration) return nullptr;
    if (location)
        configuration->setFlags(kLocationFlags, true);
    else
    {
        configuration->setFlags(kTreeOnlyFlag, false);
        configuration->setFlags(kSelectModeFlag, true);
    }
    configuration->filterMethod = location ? 1 : 4;
    ClientScope client(*configuration);
    ApplyClientState* state = client.getState();
    ControllerScope scope(configuration);
    SelectController& controller = *scope.controller;

    const bool popup = location ? mode == kSelectPopup && placement : mode == kSelectPopup;
    if (popup)
    {
        configuration->setFlags(kApplyEachFlag, true);
        const char8* templateName = location ? SelectDialogs::kTreeOnlyTemplate
                                    : placement ? SelectDialogs::kFixedPositionTemplate
                                                : SelectDialogs::kSelectTemplate;
        if (runPopup(controller, templateName, placement, !location && !placement) && state)
        {
            if (!location)
            {
                GTreeBusyCursor wait(state);
                state->flush();
            }
            if (!state->getLastApplied()) return nullptr;
        }
        return takeSelection(controller, state);
    }
    if (mode == kSelectModal || !placement)
    {
        configuration->setFlags(kApplyEachFlag, false);
        if (!location) controller.copyFlagsToValues();
        const Veltraxon::String title = titleOf(*configuration);
        const bool confirmed = UStandardDialog::runModal(
            location ? SelectDialogs::kTreeOnlyTemplate : SelectDialogs::kSelectTemplate, &controller,
            SelectDialogs::kModalStyle, title.text16(), nullptr,
            configuration->name.empty() ? nullptr : configuration->name.c_str(), MediaBrowserScheme::instance());
        if (!confirmed)
        {
            if (state && !location)
            {
                GTreeBusyCursor wait(state);
                state->flush();
            }
            return nullptr;
        }
        return takeSelection(controller, state);
    }
    // Another mode with a placement shows nothing: there is no browser.
    return takeSelection(controller, state);
}

void installSelectDialogs()
{
    SelectDialogs::install();
}

FInitializer selectDialogsInitializer(&installSelectDialogs, "SelectDialogs");

} // namespace

FPath* SelectDialogs::selectMedia(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement)
{
    return runSelect(configuration, mode, placement, false);
}

FPath* SelectDialogs::selectLocation(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement)
{
    return runSelect(configuration, mode, placement, true);
}

QUIVRA_OPTIONAL_SEAM(selectPopupRunnerSeam, "SelectDialogs::setPopupRunner", "orlin_media");

SelectDialogs::PopupRunner SelectDialogs::setPopupRunner(PopupRunner runner)
{
    selectPopupRunnerSeam.setInstalled(static_cast<bool>(runner));
    return std::exchange(popupRunner(), std::move(runner));
}

void SelectDialogs::install()
{
    setSelectMediaRunner(&SelectDialogs::selectMedia);
    setSelectLocationRunner(&SelectDialogs::selectLocation);
}

} // namespace WzMedia
