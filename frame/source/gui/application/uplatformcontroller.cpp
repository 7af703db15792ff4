#include "gui/application/uplatformcontroller.h"

#include "base/controller/iidlehandler.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fexception.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/threads/fthreadstop.h"
#include "gui/application/uapplication.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/iinputhooks.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/iwindow.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/display/keytranslation.h"
#include "platform/files/standardfolders.h"
#include "platform/modules/resourcemap.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <pwd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

UPlatformController* theController = nullptr;
int32 exceptionAlerts = 0;
constexpr int32 kMostExceptionAlerts = 5;

// Where the press being handled went down, in screen coordinates.
int32 dragGesturePressH = 0;
int32 dragGesturePressV = 0;

std::string applicationPath;
std::string preferencesPath;
std::string temporaryPath;
std::string applicationSupportPath;
Veltraxon::String supportFolderName("Veltraxon");

const UTranslatedString kApplicationDisabled(u"Application Disabled");
const UTranslatedString
    kUnknownException(u"Unknown exception. You should save your work and relaunch the program.");

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

constexpr Veltraxon::uint32 kUtf8CodePage = 65001;

std::string narrow(const Veltraxon::String& text)
{
    return utf8Of(text);
}

Veltraxon::String wide(const std::string& text)
{
    Veltraxon::String result(text.c_str());
    result.toWideString(kUtf8CodePage);
    return result;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd record;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &record, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// The user's folder of an XDG user-dirs key ("MUSIC"): from user-dirs.dirs
// when it names one, else the usual folder of the home folder.
std::string userFolder(const char* key, const char* fallback)
{
    const std::string home = homeFolder();
    if (home.empty()) return {};
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string named = UPlatformController::findUserFolder(text, key, home);
    return named.empty() ? home + "/" + fallback : named;
}

FNPath* folderPath(const std::string& native)
{
    if (native.empty()) return nullptr;
    return new FNPath(FNPath::fromNative(withSlash(native), FPath::kFolder));
}

// None while no controller exists; the controller keeps its own face.
Veltraxon::FUnknown* platformInterface()
{
    return theController ? theController->getInterface() : nullptr;
}

const bool platformRegistered =
    (FHostClasses::addRegistrar(
         []
         {
             FHostClasses::registerClass(Veltraxon::IPlatform::iid, &platformInterface);
             FHostClasses::registerClass(Veltraxon::IPlatform2::iid, &platformInterface);
         }),
     true);

} // namespace

QUIVRA_DEFINE_IID(Veltraxon::IPlatform, "9E871847F1AB4776A06C6F945D7FDD4D");
QUIVRA_DEFINE_IID(Veltraxon::IPlatform2, "1BC828870EE84A338981D81E7B58EC93");

namespace
{

// The run's look at the input held while the splash is up: a key held since
// before the program had a window sends no event, so it asks the display. A
// display that cannot say leaves the controller's state as the events left
// it.
void readHeldInput()
{
    Platform::Display& display = UPlatformDisplay::get();
    UController& controller = UController::instance();
    int32_t x = 0, y = 0;
    uint32_t buttons = 0, modifiers = 0;
    if (display.queryPointer(x, y, buttons))
        controller.setMouseButtons(static_cast<int32>(buttons & 7u)); // the same bits
    if (display.queryModifiers(modifiers))
        controller.setModifiers(static_cast<int32>(
            UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(modifiers))));
}

} // namespace

UPlatformController::UPlatformController(int32 startMode) : startMode(startMode)
{
    theController = this;
    UApplication::setInputReader(&readHeldInput);
    UController::setExclusivePassHook(&UPlatformController::serveExclusiveWindow);
    UController::setPlaneActivationHook(&UPlatformController::activatePendingPlane);
    if (!UDesktop::getDesktop()) ownDesktop = new UDesktop;
    if (!startPlatform())
    {
        startFailed = true;
        UController::instance().setQuitRequested(true);
        FPreInitializer::removeAll();
        FInitializer::removeAll();
        FPostInitializer::removeAll();
        FTerminator::removeAll();
        return;
    }
    UController::instance().setIdlePacing(true);
}

UPlatformController::~UPlatformController()
{
    // The process's threads end before the terminators release what they
    // use, and again at the end for those that closing the windows started.
    FThreadStop::runAll();
    FTerminator::runAll();
    UController& controller = UController::instance();
    controller.endMainLoop();
    controller.setMenuBar(nullptr);
    if (ownDesktop)
    {
        UDesktop::closeAll();
        ownDesktop->release();
    }
    UScheme::releaseSchemes();
    controller.setIdlePacing(false);
    controller.releaseDeferredUntilEmpty();
    if (hasPlatformExclusiveWindow()) face.endExclusiveWindow();
    if (signalDescriptor >= 0)
    {
        if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop())
            loop->unwatch(signalDescriptor);
        close(signalDescriptor);
    }
    UController::setExclusivePassHook(nullptr);
    UController::setPlaneActivationHook(nullptr);
    UApplication::setInputReader(nullptr);
    if (theController == this) theController = nullptr;
    FThreadStop::runAll();
}

UPlatformController* UPlatformController::get()
{
    return theController;
}

bool UPlatformController::startPlatform()
{
    std::string folder;
    if (!Platform::getStandardFolder(Platform::kContentsFolder, folder)) return false;
    applicationPath = withSlash(folder);
    // The bundle is the folder that holds Contents.
    const std::string bundle = folder.substr(0, folder.find_last_of('/'));
    Platform::setMainBundle(bundle);
    if (Platform::getStandardFolder(Platform::kTemporaryFolder, folder)) temporaryPath = withSlash(folder);
    if (Platform::getStandardFolder(Platform::kSettingsFolder, folder)) preferencesPath = withSlash(folder);
    if (startMode == kHostedStart) return true;
    if (Platform::getStandardFolder(Platform::kUserDataFolder, folder))
        applicationSupportPath = withSlash(withSlash(folder) + narrow(supportFolderName));
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Only signals this thread blocks reach a signalfd; the program entry
    // blocks them, tests leave them alone.
    sigset_t blocked;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTERM) == 1)
        signalDescriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    return true;
}

bool UPlatformController::takeTerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0;
}

void UPlatformController::pollSignals()
{
    if (signalDescriptor < 0) return;
    signalfd_siginfo info;
    while (read(signalDescriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    {
        // Nobody may be there to answer a question: the quit asks nothing and
        // saves nothing, and a modal loop that runs ends as cancelled.
        forcedQuit = true;
        UController::instance().setQuitRequested(true);
    }
}

void UPlatformController::pollSignalsWhenReadable()
{
    if (signalDescriptor < 0) return;
    // The main loop's wait watches the descriptor: a pass reads it only when
    // the wait saw a signal, not once every idle pass.
    if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop())
    {
        loop->watch(signalDescriptor);
        if (!loop->takeReadable(signalDescriptor)) return;
    }
    pollSignals();
}

void UPlatformController::pollTerminationSignals()
{
    // Modal loops wait on the display alone, so they always look.
    if (theController) theController->pollSignals();
}

void UPlatformController::run(UApplication* app)
{
    application = app;
    UController& controller = UController::instance();
    if (application) application->startUp();
    controller.beginMainLoop();
    openPendingDocuments();
    // A document window that went before the loop ends the program only when
    // none is left: start-up replacing its first window goes on, while a close
    // request the start-up's own event handling took (the user's close box as
    // the window appeared) ends it as it would in the loop.
    quitWithoutDocumentWindows();
    while (!controller.isQuitRequested())
    {
        while (processEvents())
            quitWithoutDocumentWindows();
        if (!controller.isQuitRequested()) continue;
        // Entered again while the desktop closes its windows: the outer
        // negotiation decides.
        if (closing) break;
        negotiateQuit();
    }
    controller.releaseDeferredUntilEmpty();
    controller.endMainLoop();
}

void UPlatformController::negotiateQuit()
{
    UController& controller = UController::instance();
    // The application's questions run modal loops, which end at a quit
    // request: the request is taken back while they run, so that only a new
    // one ends them.
    bool agreed = forcedQuit;
    while (!agreed)
    {
        controller.setQuitRequested(false);
        agreed = !application || application->canQuit() || forcedQuit;
        // Refused; a plain request that ended a question meanwhile asks again.
        if (!agreed && !controller.isQuitRequested()) return;
    }
    closing = true;
    const bool closed = UDesktop::closeAll();
    closing = false;
    controller.setQuitRequested(closed);
}

void UPlatformController::quitWithoutDocumentWindows()
{
    if (!documentWindowClosed) return;
    documentWindowClosed = false;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i);
            window->isA("UDocWindow") && !window->isDisposed() && window->isVisible())
            return;
    UController::instance().setQuitRequested(true);
}

void UPlatformController::deliverDeferred()
{
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
}

bool UPlatformController::processEvents()
{
    UController& controller = UController::instance();
    try
    {
        UCarbonEventHandler::instance().processNextEvent();
        deliverDeferred();
        controller.updateMenuBars();
        pollSignalsWhenReadable();
    }
    catch (const FException& exception)
    {
        UAlert::showMessage(exception.getText());
        controller.setTrackingSuspended(false);
    }
    catch (...)
    {
        if (exceptionAlerts < kMostExceptionAlerts)
        {
            ++exceptionAlerts;
            UAlert::showMessage(kUnknownException.getText());
        }
        controller.setTrackingSuspended(false);
    }
    return !controller.isQuitRequested();
}

bool UPlatformController::isEventPending() const
{
    return UCarbonEventHandler::instance().getEventLoop() && UCarbonEventHandler::hasPendingEvents();
}

bool UPlatformController::flushEvents()
{
    if (isEventPending()) return processEvents();
    deliverDeferred();
    return !isQuitRequested();
}

void UPlatformController::processPendingEvents()
{
    if (noEventProcessing) return;
    while (isEventPending() && processEvents())
    {
    }
    deliverDeferred();
}

void UPlatformController::quit()
{
    UController::instance().setQuitRequested(true);
}

bool UPlatformController::isQuitRequested() const
{
    return UController::instance().isQuitRequested();
}

void UPlatformController::addPendingDocument(const std::string& nativePath)
{
    if (!nativePath.empty()) pendingDocuments.push_back(nativePath);
}

void UPlatformController::openPendingDocuments()
{
    if (!application || pendingDocuments.empty()) return;
    std::vector<std::string> paths;
    paths.swap(pendingDocuments);
    std::vector<FNPath> documents;
    documents.reserve(paths.size());
    for (const std::string& path : paths)
        documents.push_back(FNPath::fromNative(path, FPath::kFile));
    std::vector<CmObject*> list;
    for (FNPath& document : documents)
        list.push_back(&document);
    application->openDocuments(list);
}

const std::string& UPlatformController::getApplicationPath()
{
    return applicationPath;
}

const std::string& UPlatformController::getPreferencesPath()
{
    return preferencesPath;
}

const std::string& UPlatformController::getTemporaryPath()
{
    return temporaryPath;
}

const std::string& UPlatformController::getApplicationSupportPath()
{
    return applicationSupportPath;
}

Veltraxon::String UPlatformController::getSupportFolderName()
{
    return supportFolderName;
}

void UPlatformController::setSupportFolderName(const Veltraxon::String& name)
{
    supportFolderName = name;
}

FNPath* UPlatformController::getFolder(int32 kind, bool)
{
    static constexpr struct
    {
        const char* key;
        const char* fallback;
    } kUserFolders[] = {{nullptr, nullptr},
                        {"MUSIC", "Music"},
                        {"DOCUMENTS", "Documents"},
                        {"VIDEOS", "Videos"},
                        {"PICTURES", "Pictures"}};
    switch (kind)
    {
    case 1:
        return folderPath(applicationPath);
    case 2:
        return nullptr; // nothing fills the application data folder
    case 3:
        return folderPath(temporaryPath);
    case 4:
        return folderPath(preferencesPath);
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    {
        const auto& entry = kUserFolders[kind - 5];
        const std::string folder = entry.key ? userFolder(entry.key, entry.fallback) : homeFolder();
        if (folder.empty()) return nullptr;
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return nullptr;
        return folderPath(folder);
    }
    default:
        return nullptr;
    }
}

std::string UPlatformController::findUserFolder(const std::string& text, const char* key,
                                                const std::string& home)
{
    const std::string wanted = std::string("XDG_") + (key ? key : "") + "_DIR=";
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind(wanted, 0) != 0) continue;
        std::string value = line.substr(wanted.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        else if (value.empty() || value.front() != '/')
            return {};
        if (value == home || value == home + "/") return {};
        return value;
    }
    return {};
}

bool UPlatformController::getUserName(Veltraxon::String& name)
{
    struct passwd record;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &record, buffer, sizeof buffer, &found) != 0 || !found) return false;
    std::string text = found->pw_gecos ? found->pw_gecos : "";
    text = text.substr(0, text.find(',')); // the full name is GECOS's first field
    if (text.empty() && found->pw_name) text = found->pw_name;
    if (text.empty()) return false;
    name = wide(text);
    return true;
}

bool UPlatformController::getMachineName(Veltraxon::String& name)
{
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0]) return false;
    name = wide(buffer);
    return true;
}

int32 UPlatformController::parseModifierNames(const Veltraxon::String& text)
{
    return UKeyCode::parseModifierNames(text);
}

Veltraxon::String UPlatformController::getModifierText(int32 modifiers)
{
    return UKeyCode::getModifierText(modifiers);
}

int32 UPlatformController::getExceptionAlertCount()
{
    return exceptionAlerts;
}

void UPlatformController::resetForTesting()
{
    exceptionAlerts = 0;
}

void UPlatformController::windowClosed(int32 plane, const UWindow* window)
{
    if (closing || plane < 0) return;
    if (window && window->isA("UDocWindow")) documentWindowClosed = true;
    activatePlanePending = true;
    planeToActivate = plane;
}

void UPlatformController::selectWindow(UWindow* window)
{
    if (!window || window->isA("UModalDialog")) return;
    if (window->isCollapsed()) window->collapse(false);
    UController& controller = UController::instance();
    if (window->isA("UPanel"))
    {
        UWindow* front = UDesktop::getFrontWindow(UDesktop::kPanelPlane);
        if (front != window)
        {
            if (front) front->onFocusOut();
            UDesktop::moveToFrontOfPlane(UDesktop::kPanelPlane, window);
            window->bringToFront();
        }
    }
    else if (window->isA("UDocWindow") || window->isA("UDialog"))
    {
        UWindow* front = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
        if (front != window)
        {
            if (front)
            {
                front->onFocusOut();
                front->deactivate();
            }
            window->activate();
            UDesktop::moveToFrontOfPlane(UDesktop::kDocumentPlane, window);
            window->bringToFront();
        }
        else if (controller.getFrontWindow() != window)
            window->bringToFront();
    }
    if (!(window->getStyle() & UWindow::kNoInitialFocus) && !window->isDisposed()) window->onFocusIn();
}

bool UPlatformController::isWindowActive(UWindow* window)
{
    if (!window) return false;
    if (UController::instance().isInModalLoop()) return true;
    if (window->isA("UPanel")) return UDesktop::getFrontWindow(UDesktop::kPanelPlane) == window;
    if (window->isA("UFullScreenWindow"))
        return UDesktop::getFrontWindow(UDesktop::kFullScreenPlane) == window;
    return UDesktop::getFrontWindow(UDesktop::kDocumentPlane) == window;
}

void UPlatformController::enterExclusiveWindow(UWindow* window)
{
    if (!window) return;
    UController& controller = UController::instance();
    UDesktop::addWindow(window, UDesktop::kModalPlane);
    UDesktop::setPlane(window, UDesktop::kModalPlane);
    controller.setExclusiveWindow(window);
    if (controller.isTrackingSuspended()) controller.setTrackingSuspended(false);
    UCarbonEventHandler::hideToolTip();
    controller.setCursor(static_cast<UCursor*>(nullptr), nullptr);
    if (window->getPlatformWindow()) window->bringToFront();
}

void UPlatformController::leaveExclusiveWindow(UWindow* window)
{
    UController& controller = UController::instance();
    controller.setExclusiveWindow(nullptr);
    if (!window) return;
    UCarbonEventHandler::hideToolTip();
    window->onFocusOut();
    if (UWindow* front = UDesktop::getFrontWindow(UDesktop::kDocumentPlane))
    {
        front->activate();
        if (!front->isA("UPopupWindow") && !front->isA("UFullScreenWindow")) controller.setFrontWindow(front);
        // The keyboard focus goes back before the exclusive window does:
        // without a window manager the server would hand it to the desktop,
        // the application would turn inactive and drop the next click.
        if (Platform::WindowId native = front->getPlatformWindow())
            UPlatformDisplay::get().activateWindow(native);
    }
    // Off the modal plane, back to where its class puts it.
    if (UDesktop::getPlane(window) == UDesktop::kModalPlane)
    {
        const int32 plane = UDesktop::getPlaneForClass(window);
        UDesktop::setPlane(window, plane >= 0 ? plane : UDesktop::kPopupPlane);
    }
}

namespace
{

// The window on the desktop that a window belongs to: itself, or the
// top-level window it is attached to.
UWindow* topLevelOf(UWindow* window)
{
    while (window && window->getHost())
        window = window->getHost();
    return window;
}

// The exclusive window enters at the front of the modal plane, so a modal
// window in front of it came later: the question of the operation that runs
// under the exclusive window, which the user must be able to answer.
bool isAboveExclusive(UWindow* top, CmObject* exclusive)
{
    return exclusive && top != exclusive && UDesktop::getPlane(top) == UDesktop::kModalPlane &&
           UDesktop::getFrontModal() == top;
}

// Input for `window` is blocked by a modal window in front of it or by an
// exclusive window it does not belong to. Pop-ups lie above the modal plane
// and stay usable (a menu or list a dialog opens).
bool isBlocked(UWindow* window)
{
    UWindow* top = topLevelOf(window);
    const int32 plane = UDesktop::getPlane(top);
    if (plane == UDesktop::kPopupPlane) return false;
    CmObject* exclusive = UController::instance().getExclusiveWindow();
    if (exclusive && exclusive != top && !isAboveExclusive(top, exclusive)) return true;
    UWindow* modal = UDesktop::getFrontModal();
    return modal && modal != top && plane > UDesktop::kModalPlane;
}

} // namespace

bool UPlatformController::takeMouseDown(UWindow* window)
{
    UController& controller = UController::instance();
    controller.setDoubleClickState(-1);
    controller.getLastMousePosition(dragGesturePressH, dragGesturePressV);
    if (!window || isBlocked(window)) return false;
    UWindow* top = topLevelOf(window);
    if (UDesktop::getPlane(top) > UDesktop::kModalPlane && !isWindowActive(top)) selectWindow(top);
    return !window->isDisposed();
}

bool UPlatformController::takeMouseUp(UWindow* window)
{
    if (!window) return false;
    CmObject* exclusive = UController::instance().getExclusiveWindow();
    UWindow* top = topLevelOf(window);
    return !exclusive || exclusive == top || UDesktop::getPlane(top) == 0 || isAboveExclusive(top, exclusive);
}

bool UPlatformController::takeKey(UWindow* window)
{
    return window && !isBlocked(window);
}

bool UPlatformController::isDoubleClick()
{
    UController& controller = UController::instance();
    const int32 state = controller.getDoubleClickState();
    if (state >= 0) return state == 2;
    controller.setDoubleClickState(1);
    const int32 answer = UCarbonEventHandler::countClicks(1) >= 2 ? 2 : 0;
    controller.setDoubleClickState(answer);
    return answer == 2;
}

int32 UPlatformController::getDragThreshold()
{
    const int32 desktop = UPlatformDisplay::get().getDragThreshold();
    return desktop > 0 ? desktop : kDefaultDragThreshold;
}

bool UPlatformController::isDragGesture()
{
    if (!UController::instance().getMouseButtons()) return false;
    Platform::Display& display = UPlatformDisplay::get();
    const int32 threshold = getDragThreshold();
    auto farEnough = [threshold](int32 h, int32 v)
    { return std::abs(h - dragGesturePressH) >= threshold || std::abs(v - dragGesturePressV) >= threshold; };
    constexpr uint32 kGestureKinds = Platform::eventKindBit(Platform::DisplayEventKind::kMotion) |
                                     Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease) |
                                     Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress);
    for (;;)
    {
        Platform::DisplayEvent event;
        switch (display.waitForEvent(kGestureKinds, 50'000, event, false))
        {
        case Platform::WaitResult::kEvent:
        {
            // The press ended (or another began): a click. Either stays
            // queued for the handling that follows.
            if (event.kind != Platform::DisplayEventKind::kMotion) return false;
            const Platform::PixelRect frame = display.getFrame(event.window);
            // The move that goes far enough stays queued too: the drag
            // starts from it.
            if (farEnough(frame.x + event.x, frame.y + event.y)) return true;
            display.waitForEvent(kGestureKinds, 0, event, true);
            break;
        }
        case Platform::WaitResult::kTimeout:
        {
            // Moves may come late or merged, and a release may go to
            // another program: the pointer itself decides then.
            int32_t x = 0, y = 0;
            uint32_t buttons = 0;
            const bool known = display.queryPointer(x, y, buttons);
            if (known && farEnough(x, y)) return true;
            // A display without a connection (headless) changes only as
            // its script says: what it shows now is final.
            if (!known || !buttons || display.getConnectionFd() < 0) return false;
            break;
        }
        case Platform::WaitResult::kNoInput:
            // Nothing more can come (a headless display): it stays a click.
            return false;
        }
    }
}

bool UPlatformController::isUserCancelPending()
{
    // Any queued press counts: a typed Ctrl+. queues the Control key's own
    // press first.
    constexpr uint32_t kEscape = 0xFF1B, kPeriod = 0x2E;
    return UPlatformDisplay::get().hasQueuedEvent(
        Platform::eventKindBit(Platform::DisplayEventKind::kKeyPress),
        [](const Platform::DisplayEvent& event)
        {
            const bool control = (event.modifiers & Platform::DisplayEvent::kControl) != 0;
            return event.keysym == kEscape || (event.keysym == kPeriod && control);
        });
}

void UPlatformController::activatePendingPlane()
{
    UPlatformController* platform = theController;
    if (!platform || !platform->activatePlanePending) return;
    platform->activatePlanePending = false;
    const int32 plane = platform->planeToActivate;
    platform->planeToActivate = -1;
    if (UWindow* window = UDesktop::getFrontWindow(plane)) window->activate();
}

void UPlatformController::serveExclusiveWindow()
{
    UPlatformController* platform = theController;
    if (!platform || !platform->hasPlatformExclusiveWindow()) return;
    platform->processEvents();
    if (platform->exclusiveCancelled) platform->face.endExclusiveWindow();
}

tresult UPlatformController::Face::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::FUnknown::iid) ||
        Veltraxon::iidEqual(queried, IPlatform::iid) || Veltraxon::iidEqual(queried, IPlatform2::iid))
    {
        *obj = static_cast<IPlatform2*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

tresult UPlatformController::Face::idleAndReadModifiers()
{
    // The event source keeps the modifiers current.
    UController::instance().onIdle(1);
    return Veltraxon::kResultOk;
}

tresult UPlatformController::Face::addIdleHandler(Veltraxon::IIdleHandler* handler)
{
    return UController::instance().addIdleHandler(handler);
}

tresult UPlatformController::Face::removeIdleHandler(Veltraxon::IIdleHandler* handler)
{
    return UController::instance().removeIdleHandler(handler);
}

tresult UPlatformController::Face::setWaitCursor(bool on)
{
    UController::instance().setWaitCursorShown(on);
    return Veltraxon::kResultOk;
}

bool UPlatformController::Face::isWaitCursor()
{
    return UController::instance().isWaitCursorShown();
}

tresult UPlatformController::Face::showCursor(bool show)
{
    // Hides are counted by the display: only the change of state is passed on.
    if (show == !owner.cursorHidden) return Veltraxon::kResultOk;
    owner.cursorHidden = !show;
    Platform::Display& display = UPlatformDisplay::get();
    if (show)
        display.showPointer();
    else
        display.hidePointer();
    return Veltraxon::kResultOk;
}

tresult UPlatformController::Face::beginDisabledMode(const char16* text)
{
    if (owner.hasPlatformExclusiveWindow()) return 4;
    owner.exclusiveCancelled = false;
    owner.disabledBox =
        new UProgressDialog(kApplicationDisabled.getText(), &owner.exclusiveCancelled, UProgressDialog::kIndeterminate);
    owner.disabledBox->setText(text && *text ? text : kApplicationDisabled.getText());
    owner.disabledBox->show();
    return Veltraxon::kResultOk;
}

tresult UPlatformController::Face::beginExclusiveWindow(Veltraxon::FUnknown* window)
{
    if (owner.hasPlatformExclusiveWindow()) return 4;
    if (!window) return 2;
    void* face = nullptr;
    if (window->queryInterface(Veltraxon::IWindow::iid.toTUID(), &face) != Veltraxon::kResultOk || !face)
        return 2;
    auto* windowFace = static_cast<Veltraxon::IWindow*>(face);
    UWindow* found = UWindow::fromIWindow(windowFace);
    windowFace->release();
    if (!found) return 2;
    found->show();
    owner.exclusive = found;
    UController::instance().setExclusiveWindow(found);
    return Veltraxon::kResultOk;
}

tresult UPlatformController::Face::endExclusiveWindow()
{
    if (!owner.hasPlatformExclusiveWindow()) return 4;
    if (UProgressDialog* box = owner.disabledBox)
    {
        owner.disabledBox = nullptr;
        // Closing ends the box.
        box->close();
        owner.exclusiveCancelled = false;
    }
    if (UWindow* window = owner.exclusive)
    {
        owner.exclusive = nullptr;
        if (UController::instance().getExclusiveWindow() == window)
            UController::instance().setExclusiveWindow(nullptr);
        window->hide();
    }
    return Veltraxon::kResultOk;
}

bool UPlatformController::Face::isInputBlocked()
{
    const UController& controller = UController::instance();
    return controller.isInModalLoop() || controller.getExclusiveWindow() != nullptr;
}

tresult UPlatformController::Face::sleep(int32 milliseconds)
{
    if (milliseconds > 0) usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return Veltraxon::kResultOk;
}

uint32 UPlatformController::Face::getSystemTime()
{
    return UController::getSystemTime32();
}

bool UPlatformController::Face::isQuitRequested()
{
    return UController::instance().isQuitRequested();
}

bool UPlatformController::Face::isApplicationActive()
{
    return UCarbonEventHandler::isApplicationActive();
}

bool UPlatformController::Face::isMainThread()
{
    return UController::isMainThread();
}

bool UPlatformController::Face::isUserCancelPending()
{
    return UPlatformController::isUserCancelPending();
}

int32 UPlatformController::Face::getModifiers()
{
    return UController::instance().getModifiers();
}

bool UPlatformController::Face::isDoubleClick()
{
    return UPlatformController::isDoubleClick();
}

bool UPlatformController::Face::isMouseStillDown()
{
    // The platform's pointer when it can say (a release delivered to another
    // program counts), else the buttons the event handling recorded.
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return buttons != 0;
    return UController::instance().getMouseButtons() != 0;
}

// ----- Keyboard hooks and focus navigation -----------------------------------

namespace
{

std::vector<IKeyboardHook*>& keyboardHooks()
{
    static std::vector<IKeyboardHook*> hooks;
    return hooks;
}

constexpr uint8 kTabKey = 2;
constexpr uint8 kLeftArrowKey = 11;
constexpr uint8 kUpArrowKey = 12;
constexpr uint8 kRightArrowKey = 13;
constexpr uint8 kDownArrowKey = 14;
constexpr uint8 kPageUpKey = 15;
constexpr uint8 kPageDownKey = 16;

void focusView(UView* view)
{
    UController& controller = UController::instance();
    if (view == IFocusNavigator::noFocus())
        controller.setFocusView(nullptr);
    else
    {
        controller.setFocusView(view);
        UWindow::noteFocus(view);
    }
}

URect globalVisibleRect(UView* view)
{
    URect rect;
    view->getVisibleRect(rect);
    Veltraxon::Point corner(rect.left, rect.top);
    view->localToGlobal(corner);
    rect.offset(corner.x - rect.left, corner.y - rect.top);
    return rect;
}

void collectFocusable(UView* container, std::vector<UView*>& out)
{
    for (UView* child : container->subViews())
    {
        if (child->canTakeFocus()) out.push_back(child);
        collectFocusable(child, out);
    }
}

// The nearest focus-capable view beside (direction 1) or below or above
// (direction 2) the focus view: top-left corners by distance, among views
// no further off the focus view's row (or column) than the best so far.
UView* findNeighbour(UView* focus, bool forward, int32 direction)
{
    UView* root = focus;
    while (root->getParent())
        root = root->getParent();
    std::vector<UView*> candidates;
    collectFocusable(root, candidates);
    const URect f = globalVisibleRect(focus);
    double bestDistance = std::numeric_limits<double>::max();
    double bestOffset = std::numeric_limits<double>::max();
    UView* best = nullptr;
    for (UView* candidate : candidates)
    {
        if (candidate == focus) continue;
        const URect c = globalVisibleRect(candidate);
        const double distance = std::hypot(double(c.left) - f.left, double(c.top) - f.top);
        if (distance >= bestDistance) continue;
        double offset;
        bool beside;
        if (direction == 1)
        {
            offset = std::abs(double(f.top) - c.top);
            beside = forward ? f.right <= c.left : f.left >= c.right;
        }
        else
        {
            offset = std::abs(double(f.left) - c.left);
            beside = forward ? f.bottom <= c.top : f.top >= c.bottom;
        }
        if (!beside || offset > bestOffset) continue;
        best = candidate;
        bestDistance = distance;
        bestOffset = offset;
    }
    return best;
}

} // namespace

void UPlatformController::addKeyboardHook(IKeyboardHook* hook)
{
    if (hook) keyboardHooks().insert(keyboardHooks().begin(), hook);
}

void UPlatformController::removeKeyboardHook(IKeyboardHook* hook)
{
    auto& hooks = keyboardHooks();
    if (auto it = std::find(hooks.begin(), hooks.end(), hook); it != hooks.end()) hooks.erase(it);
}

bool UPlatformController::dispatchKeyToHooks(const UKeyCode& key, bool down)
{
    // A copy: a hook may remove itself (or another) while it is asked.
    const std::vector<IKeyboardHook*> hooks = keyboardHooks();
    for (IKeyboardHook* hook : hooks)
    {
        const auto& live = keyboardHooks();
        if (std::find(live.begin(), live.end(), hook) == live.end()) continue;
        if (down ? hook->onKeyDown(key) : hook->onKeyUp(key)) return true;
    }
    return false;
}

bool UPlatformController::handleNavigationKey(const UKeyCode& key, UWindow* window)
{
    if (key.modifiers & (UKeyCode::kOption | UKeyCode::kCommand | UKeyCode::kControl)) return false;
    // A list or matrix hosting an in-place editor moves the editor itself.
    UController& controller = UController::instance();
    if (auto* edit = static_cast<UView*>(controller.getActiveTextEditor()))
    {
        switch (key.virtualKey)
        {
        case kTabKey:
        case kUpArrowKey:
        case kDownArrowKey:
        case kPageUpKey:
        case kPageDownKey:
            if (UView* parent = edit->getParent(); parent && parent->onKeyDown(key)) return true;
            break;
        default:
            break;
        }
    }
    switch (key.virtualKey)
    {
    case kLeftArrowKey:
        return moveFocus(false, true, 0, window);
    case kRightArrowKey:
        return moveFocus(true, true, 0, window);
    case kTabKey:
        return moveFocus((key.modifiers & UKeyCode::kShift) == 0, false, 0, window);
    default:
        return false;
    }
}

bool UPlatformController::moveFocus(bool forward, bool arrowMode, int32 direction, UWindow* window)
{
    UController& controller = UController::instance();
    auto* focus = static_cast<UView*>(controller.getFocusView());
    // The focus left in another window (the project window behind a dialog):
    // the key's window starts its own round.
    if (focus && window && focus->getWindow() != window) focus = nullptr;
    if (!focus)
    {
        if (!window) window = UDesktop::getFrontModal();
        if (!window) window = UDesktop::getFrontDocument();
        if (!window || arrowMode) return false;
        if (UView* first = window->findFirstFocusable()) focusView(first);
        return true;
    }
    if (arrowMode && !focus->isA("UControl") && !focus->isA("UMatrixClient")) return false;
    for (UView* ancestor = focus->getParent(); ancestor; ancestor = ancestor->getParent())
    {
        auto* navigator = dynamic_cast<IFocusNavigator*>(ancestor);
        if (!navigator) continue;
        if (UView* next = navigator->getNextFocus(focus, forward))
        {
            // The navigator's choice may lie outside what its scroll view shows.
            if (next != IFocusNavigator::noFocus())
            {
                if (UView* holder = next->getParent())
                    holder->scrollRectIntoView(next->getFrameRect(), false);
            }
            focusView(next);
            return true;
        }
    }
    if (!focus->getWindow()) return false;
    UView* target = nullptr;
    if (direction == 1 || direction == 2)
        target = findNeighbour(focus, forward, direction);
    else
    {
        UView* scope = arrowMode ? focus->getParent() : focus->getWindow();
        if (!scope) return false;
        target = forward ? scope->findDeepAfter(UView::canTakeFocus, nullptr, focus)
                         : scope->findDeepBefore(UView::canTakeFocus, nullptr, focus);
        if (!target) target = forward ? scope->findFirstFocusable() : scope->findLastFocusable();
    }
    if (!target || target == focus) return false;
    focusView(target);
    return true;
}

namespace
{

// The view layer asks these through UInputRouting. Installed when the library
// loads rather than by the controller, since they hold without one too.
const bool platformInputRoutesInstalled = []
{
    UInputRouting::Routes routes;
    routes.takeMouseDown = &UPlatformController::takeMouseDown;
    routes.takeMouseUp = &UPlatformController::takeMouseUp;
    routes.takeKey = &UPlatformController::takeKey;
    routes.dispatchKeyToHooks = &UPlatformController::dispatchKeyToHooks;
    routes.handleNavigationKey = &UPlatformController::handleNavigationKey;
    routes.addKeyboardHook = &UPlatformController::addKeyboardHook;
    routes.removeKeyboardHook = &UPlatformController::removeKeyboardHook;
    routes.isDoubleClick = &UPlatformController::isDoubleClick;
    routes.enterExclusiveWindow = &UPlatformController::enterExclusiveWindow;
    routes.leaveExclusiveWindow = &UPlatformController::leaveExclusiveWindow;
    routes.windowClosed = [](int32 plane, const UWindow* window)
    {
        if (UPlatformController* platform = UPlatformController::get()) platform->windowClosed(plane, window);
    };
    UInputRouting::install(routes);
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// Input named by a point on the screen

namespace
{

// A pointer record for the window, as the display would deliver it there,
// with the modifiers held now.
Platform::DisplayEvent pointerRecord(UWindow* window, Platform::DisplayEventKind kind, const Veltraxon::Point& global)
{
    const UController& controller = UController::instance();
    const int32 modifiers = controller.getModifiers();
    Platform::DisplayEvent event;
    event.kind = kind;
    event.window = window->getPlatformWindow();
    const URect frame = window->getFrameRect();
    event.x = global.x - frame.left;
    event.y = global.y - frame.top;
    // The record's bits: Control is the command key here, Meta the control key.
    event.modifiers = (modifiers & UKeyCode::kShift ? Platform::DisplayEvent::kShift : 0u) |
                      (modifiers & UKeyCode::kCommand ? Platform::DisplayEvent::kControl : 0u) |
                      (modifiers & UKeyCode::kOption ? Platform::DisplayEvent::kAlt : 0u) |
                      (modifiers & UKeyCode::kControl ? Platform::DisplayEvent::kMeta : 0u);
    // A press named by a point is a primary one (with the control key held
    // it counts as secondary, as a click does).
    if (kind != Platform::DisplayEventKind::kMotion) event.button = 1;
    return event;
}

// The window a point-named record goes to: swallowed (null) while tracking
// is suspended, over no window, or while an exclusive window other than it
// runs.
UWindow* pointerTarget(const Veltraxon::Point& global)
{
    const UController& controller = UController::instance();
    if (controller.isTrackingSuspended()) return nullptr;
    UWindow* window = UDesktop::findWindowAt(UPoint(global.x, global.y));
    if (!window) return nullptr;
    if (CmObject* exclusive = controller.getExclusiveWindow(); exclusive && exclusive != window) return nullptr;
    return window;
}

} // namespace

bool UPlatformController::dispatchMouseDown(const Veltraxon::Point& global)
{
    UController::instance().setClickPosition(global.x, global.y);
    if (UController::instance().isTrackingSuspended()) return true;
    UCarbonEventHandler::hideToolTip();
    UWindow* window = pointerTarget(global);
    if (!window) return true;
    if (UWindow* modal = UDesktop::getFrontModal(); modal && modal != window) return true;
    return window->deliverPointer(pointerRecord(window, Platform::DisplayEventKind::kButtonPress, global));
}

bool UPlatformController::dispatchMouseUp(const Veltraxon::Point& global)
{
    UWindow* window = pointerTarget(global);
    if (!window) return true;
    return window->deliverPointer(pointerRecord(window, Platform::DisplayEventKind::kButtonRelease, global));
}

bool UPlatformController::dispatchMouseMove(const Veltraxon::Point& global)
{
    const UController& controller = UController::instance();
    if (controller.isTrackingSuspended() || controller.isWaitCursorShown() || controller.getExclusiveWindow())
        return true;
    UWindow* window = UDesktop::getFrontModal();
    if (!window) window = UDesktop::findWindowAt(UPoint(global.x, global.y));
    if (!window || !window->isVisible()) return true;
    window->deliverPointer(pointerRecord(window, Platform::DisplayEventKind::kMotion, global));
    return true;
}

namespace
{

UWindow* keyTarget()
{
    if (auto* focus = static_cast<UView*>(UController::instance().getFocusView()))
        if (UWindow* window = focus->getWindow()) return window;
    if (UWindow* modal = UDesktop::getFrontModal()) return modal;
    if (UWindow* popup = UDesktop::getFrontPopup()) return popup;
    return UDesktop::getFrontDocument();
}

bool dispatchKey(const UKeyCode& key, bool down)
{
    if (UWindow* window = keyTarget())
    {
        window->retain();
        const bool consumed = window->deliverKey(key, down);
        window->release();
        return consumed;
    }
    UController::instance().setModifiers(key.modifiers);
    if (UInputRouting::dispatchKeyToHooks(key, down)) return true;
    IGuiApplication* application = IGuiApplication::current();
    return down && application && application->handleMenuKey(key);
}

} // namespace

bool UPlatformController::dispatchKeyDown(const UKeyCode& key)
{
    return dispatchKey(key, true);
}

bool UPlatformController::dispatchKeyUp(const UKeyCode& key)
{
    return dispatchKey(key, false);
}

void UPlatformController::getClickPosition(Veltraxon::Point& where)
{
    int32 h = 0, v = 0;
    UController::instance().getClickPosition(h, v);
    where = Veltraxon::Point(h, v);
}

bool UPlatformController::areToolTipsEnabled()
{
    return UController::instance().areToolTipsEnabled();
}

void UPlatformController::setToolTipsEnabled(bool state)
{
    UController::instance().setToolTipsEnabled(state);
    if (!state) UCarbonEventHandler::hideToolTip();
}

UView* UPlatformController::getActiveTextEdit()
{
    return static_cast<UView*>(UController::instance().getActiveTextEditor());
}

UView* UPlatformController::trackingView()
{
    return static_cast<UView*>(UController::instance().getMouseView());
}
