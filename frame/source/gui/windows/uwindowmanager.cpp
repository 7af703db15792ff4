/*
 * Saves arrangements of windows and brings them back. A layout photographs the desktop as one
 * state per window plus a z-order, each state being filled by the factory that owns the window;
 * applying it reopens the states through the factories and closes the windows left over. The
 * manager owns the factories and the lists of layouts and workspaces, and it stores the active
 * workspace before it switches to another. Menu tags and command actions are translated into these
 * operations. While windows are being restored, the manager's restoring pointers and applying flag
 * tell nested calls what is under way.
 */
#include "gui/windows/uwindowmanager.h"

#include "base/actions/gaction.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowfactory.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <cstring>

using Veltraxon::String;

CM_IMPLEMENT_CLASS(UWindowState, CmObject, 0);
CM_IMPLEMENT_CLASS(UWindowLayout, CmObject, 0);
CM_IMPLEMENT_CLASS(UWindowManager, CmObject, 0);

namespace
{

// Made by the first call of instance and cleared when the manager is destroyed. Code that must not
// bring a manager to life tests this pointer instead of calling instance.
UWindowManager* gManager = nullptr;
// Off until enable runs. While it is off, messages are refused, no workspaces menu is made, menus
// are not refreshed, and settings are neither loaded nor saved.
bool gEnabled = false;
UWindowManager::OrganizerOpener gOrganizerOpener = nullptr;
UWindowManager::NameAsker gNameAsker = nullptr;

// The texts of the manager, its menus and its dialogs.
const UTranslatedString kNotFound(u"Not found");
const UTranslatedString kWorkspacesTitle(u"Workspaces");
const UTranslatedString kLockTitle(u"Lock Active Workspace");
const UTranslatedString kUnlockTitle(u"Unlock Active Workspace");
const UTranslatedString kNewWorkspaceTitle(u"New Workspace");
const UTranslatedString kOrganizeTitle(u"Organize...");
const UTranslatedString kMoreTitle(u"More...");
const UTranslatedString kWindowTitle(u"Window");
const UTranslatedString kWorkspaceNumber(u"Workspace %d");
const UTranslatedString kNewLayoutTitle(u"New Window Layout");
const UTranslatedString kRecaptureTitle(u"Recapture Layout");
// Used by the organizer and its name dialog; registered here with the rest.
const UTranslatedString kOtherTexts[] = {
    UTranslatedString(u"Organize Layouts"),
    UTranslatedString(u"Load"),
    UTranslatedString(u"Name"),
    UTranslatedString(u"Workspace Name"),
    UTranslatedString(u"Layout Name"),
    UTranslatedString(u"New..."),
    UTranslatedString(u"Window Layouts"),
    UTranslatedString(u"Select Layout"),
    UTranslatedString(u"Number"),
    UTranslatedString(u"Locked"),
    UTranslatedString(u"Status"),
    UTranslatedString(u"Activate"),
    UTranslatedString(u"Organize"),
    UTranslatedString(u"New"),
    UTranslatedString(u"Keep Window Open"),
    UTranslatedString(u"Capture Layout"),
    UTranslatedString(u"Recapture "),
    UTranslatedString(u"The active workspace cannot be removed!"),
    UTranslatedString(u"Empty"),
    UTranslatedString(u"None"),
    UTranslatedString(u"ID"),
    UTranslatedString(u"Use Layout IDs"),
    UTranslatedString(u"Undefined"),
    UTranslatedString(u"Workspace Presets (in Project)"),
    UTranslatedString(u"Workspace Presets (Global)"),
};

constexpr const char8* kWorkspacesCategory = "Workspaces";
constexpr const char8* kLayoutCategory = "Window Layout";
constexpr const char8* kLockCommand = "Lock/Unlock Active Workspace";

// "Pad0" to "Pad9" are the virtual keys 24 to 33.
constexpr int32 kWindowKeyPad0 = 24;
const GCommandEntry kCommands[] = {
    {kWorkspacesCategory, "New", 0, kWindowKeyPad0, 4, 0},
    {kWorkspacesCategory, kLockCommand, 0, kWindowKeyPad0, 2, 0},
    {kWorkspacesCategory, "Organize", u'W', 0, 0, 0},
    {kWorkspacesCategory, "Workspace 1", 0, kWindowKeyPad0 + 1, 2, 0},
    {kWorkspacesCategory, "Workspace 2", 0, kWindowKeyPad0 + 2, 2, 0},
    {kWorkspacesCategory, "Workspace 3", 0, kWindowKeyPad0 + 3, 2, 0},
    {kWorkspacesCategory, "Workspace 4", 0, kWindowKeyPad0 + 4, 2, 0},
    {kWorkspacesCategory, "Workspace 5", 0, kWindowKeyPad0 + 5, 2, 0},
    {kWorkspacesCategory, "Workspace 6", 0, kWindowKeyPad0 + 6, 2, 0},
    {kWorkspacesCategory, "Workspace 7", 0, kWindowKeyPad0 + 7, 2, 0},
    {kWorkspacesCategory, "Workspace 8", 0, kWindowKeyPad0 + 8, 2, 0},
    {kWorkspacesCategory, "Workspace 9", 0, kWindowKeyPad0 + 9, 2, 0},
};

// The start-up: the organizer's default, and the settings hooks; the
// plug-ins' host class.
void startWindowManager()
{
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults("Window Manager")) group->initInt("Keep Open", 1);
}
FInitializer gWindowManagerStart(&startWindowManager, "UWindowManager");

void installWindowManagerHooks()
{
    // Both functions return at once unless the manager exists and is enabled, so the hooks can be
    // installed before either is the case.
    FDefaultPool::addAutoLoader(&UWindowManager::loadSettings);
    FDefaultPool::addAutoSaver(&UWindowManager::saveSettings);
}
FPreInitializer gWindowManagerHooks(&installWindowManagerHooks, "UWindowManager", 0);

// Added at load time, as the other host classes are, so that whoever runs
// the registrars (the start-up, a test) finds it.
const bool gWindowManagerHostClass =
    (FHostClasses::addRegistrar(
         [] {
             FHostClasses::registerClass(Veltraxon::IWindowManager::iid, &UPlugWindowManager::createInstance);
         }),
     true);

void shutDownWindowManager()
{
    UWindowManager::destroyInstance();
}
FTerminator gWindowManagerEnd(&shutDownWindowManager, "UWindowManager");

UWindowManager& manager()
{
    return *UWindowManager::instance();
}

// The windows of a desktop plane, front to back (a copy: restoring a layout
// reorders the plane while it walks).
std::vector<UWindow*> windowsOfPlane(int32 plane)
{
    std::vector<UWindow*> out;
    // A plane that does not exist gives an empty list, so callers can loop without a test.
    if (const UWindowPlane* windows = UDesktop::getWindowPlane(plane))
        for (int32 i = 0; i < windows->countWindows(); ++i)
            out.push_back(windows->getWindow(i));
    return out;
}

bool sameID(const String& a, const char8* b)
{
    // A null identifier matches nothing, not even a state whose identifier is empty.
    return b && a == b;
}

String layoutName(const UTranslatedString& format, int32 number)
{
    String text;
    text.printf(format.getText(), number);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// UWindowState

UWindowState::UWindowState(const char8* id)
{
    setFactoryID(id);
}

UWindowState::UWindowState(const UWindowState& other) : CmObject(other), factoryID(other.factoryID)
{
    // The copy gets an attribute list of its own, so the two states release theirs separately. The
    // bytes of a legacy state are not carried over.
    if (other.state) state = new FAttributes(*other.state);
}

UWindowState::~UWindowState()
{
    if (state) state->releaseRef();
    if (legacy) legacy->releaseRef();
}

void UWindowState::setFactoryID(const char8* id)
{
    factoryID = String(id ? id : "");
}

void UWindowState::setState(FAttributes* list)
{
    // Takes over the caller's reference to the new list. A caller that merely borrows a list has
    // to retain it first, as restoreAttributes does.
    if (state) state->releaseRef();
    state = list;
}

bool UWindowState::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Factory ID", factoryID);
    // A copy goes in, because the state keeps its own list and releases it itself.
    if (state) attributes.setObject("State", new FAttributes(*state), 1);
    return true;
}

bool UWindowState::restoreAttributes(FAttributes& attributes)
{
    String id;
    // A missing identifier keeps the present one, whereas a missing "State" entry clears the
    // state. The list is retained because it is borrowed from the attributes and setState takes a
    // reference over.
    if (attributes.getString("Factory ID", id)) factoryID = id;
    FAttributes* list = attributes.getSubAttributes("State");
    if (list) list->retain();
    setState(list);
    return true;
}

// Reads the form used by version 3 layouts: the identifier, a 32-bit byte count and that many raw
// bytes. The count is checked against kMaxLegacyBytes before memory is taken for it, and zero is
// allowed. The bytes go into the legacy stream and the attribute list stays unset, so such a state
// opens no window when its layout is applied.
bool UWindowState::readLegacy(FArchive& archive)
{
    FString id;
    if (!id.readBinary(archive)) return false;
    factoryID = id;
    FStream* stream = archive.getStream();
    int32 length = 0;
    if (!stream || !stream->readInt32(length) || length < 0 || length > kMaxLegacyBytes) return false;
    if (!legacy) legacy = new FMemoryStream;
    std::vector<uint8> bytes(static_cast<size_t>(length));
    if (length > 0)
    {
        int32 read = 0;
        if (stream->read(bytes.data(), length, &read) != Veltraxon::kResultOk || read != length) return false;
        int32 written = 0;
        legacy->write(bytes.data(), length, &written);
    }
    // Writing left the stream at its end; the next reader has to start at the first byte.
    legacy->rewind();
    return true;
}

bool UWindowState::capture(UWindowFactory* factory, UWindow* window, CmObject* context)
{
    if (!factory) return false;
    // The old attributes go before the factory is asked, so after a failure the state holds
    // whatever the factory had stored by then. UWindowLayout::capture throws such a state away.
    if (state) state->releaseRef();
    state = new FAttributes;
    return factory->storeWindow(window, state, context);
}

UWindow* UWindowState::openWindow(CmObject* context)
{
    UWindowFactory* factory = manager().findFactory(factoryID.text8());
    if (!factory || !state) return nullptr;
    // Reading a queued list moves a position through it. Rewinding before each opening lets the
    // same state be restored more than once.
    state->rewindLists();
    return factory->openWindow(state, context);
}

// Gives the stored frame without opening the window. A minimized window or one without a position
// has none and answers false. A missing size counts as 10 by 10. Position (40, 30) with size (200,
// 100) gives the rectangle 40, 30, 240, 130.
bool UWindowState::getRect(URect& rect, String& id) const
{
    if (!state) return false;
    int32 minimized = 0;
    if (state->getInt("Minimized", minimized) && minimized != 0) return false;
    id = factoryID;
    CmObject* where = state->getXmlObject("Position", "UPoint");
    if (!where) return false;
    const UPoint position = *static_cast<UPoint*>(where);
    UPoint size(10, 10);
    if (CmObject* stored = state->getXmlObject("Size", "UPoint")) size = *static_cast<UPoint*>(stored);
    rect = URect(position.x, position.y, position.x + size.x, position.y + size.y);
    return true;
}

// ---------------------------------------------------------------------------
// UWindowLayout

UWindowLayout::UWindowLayout(const char16* text, uint16 newFlags, int32 newID)
    : id(newID), name(text ? text : u""), flags(newFlags)
{
}

// Copies each state into an object of its own but takes the flags over as they are, including the
// workspace and lock bits. Callers that turn a layout into a workspace, or the reverse, set or
// clear the workspace flag afterwards.
UWindowLayout::UWindowLayout(const UWindowLayout& other)
    : CmObject(other), id(other.id), name(other.name), zOrder(other.zOrder), flags(other.flags),
      screenWidth(other.screenWidth), screenHeight(other.screenHeight)
{
    for (UWindowState* state : other.states)
        states.push_back(new UWindowState(*state));
}

UWindowLayout::~UWindowLayout()
{
    removeStates();
}

void UWindowLayout::removeStates()
{
    for (UWindowState* state : states)
        state->releaseRef();
    states.clear();
}

UWindowState* UWindowLayout::getState(int32 index) const
{
    return index >= 0 && index < countStates() ? states[size_t(index)] : nullptr;
}

void UWindowLayout::addState(UWindowState* state)
{
    // The layout takes over the caller's reference and gives it up in removeStates; null is
    // ignored.
    if (state) states.push_back(state);
}

bool UWindowLayout::getWindowRect(int32 index, URect& rect, String& factoryID) const
{
    UWindowState* state = getState(index);
    return state && state->getRect(rect, factoryID);
}

// Photographs the desktop in two orders. planeOrder keeps the windows front to back, panels before
// documents, and later yields the z-order. pairs is rearranged so that parents are stored, and so
// reopened, before their children. Windows without a factory are left out. The result is true even
// when no window was stored.
bool UWindowLayout::capture(CmObject* context)
{
    UWindowManager& m = manager();
    // The screen size is recorded only during a workspace operation. Otherwise the layout keeps
    // the size it had, and apply scales only when both stored sides are at least 1.
    if (m.isWorkspaceOperation())
    {
        const URect area = UDesktop::getWorkArea();
        screenWidth = area.getWidth();
        screenHeight = area.getHeight();
    }
    // Former states go before new ones are added, so that positions in states and in captured
    // below start together at zero.
    removeStates();
    // Without this flag apply refuses the layout, so an empty photograph can be told from a layout
    // that was never taken.
    flags |= kCaptured;

    std::vector<UWindow*> planeOrder;
    std::vector<std::pair<UWindow*, UWindowFactory*>> pairs;
    for (int32 plane : {UDesktop::kPanelPlane, UDesktop::kDocumentPlane})
        for (UWindow* window : windowsOfPlane(plane))
            if (UWindowFactory* factory = m.findFactoryForWindow(window))
            {
                planeOrder.push_back(window);
                pairs.emplace_back(window, factory);
            }

    // Parents before children: a child whose parent comes later goes last,
    // until none is left (at most once per pair and pass, so a cycle ends).
    auto indexOf = [&](UWindow* window)
    {
        // A parent that is not being stored gives -1, which is never later than its child, so the
        // child stays where it is.
        for (size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].first == window) return static_cast<int64>(i);
        return static_cast<int64>(-1);
    };
    // Each round moves one child behind the rest and starts over. With the order C, P, where P is
    // C's parent, the first round gives P, C and the second finds nothing to move and stops. Three
    // windows are allowed at most 10 rounds.
    for (size_t round = 0; round < pairs.size() * pairs.size() + 1; ++round)
    {
        bool moved = false;
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            UWindow* parent = pairs[i].first->getParentWindow();
            if (!parent || indexOf(parent) <= static_cast<int64>(i)) continue;
            const auto pair = pairs[i];
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
            pairs.push_back(pair);
            moved = true;
            break;
        }
        if (!moved) break;
    }

    std::vector<UWindow*> captured;
    for (const auto& [window, factory] : pairs)
    {
        const char8* factoryID = factory->getID();
        // A state without an identifier could not be led back to its factory, so the window is not
        // stored.
        if (!factoryID) continue;
        auto* state = new UWindowState(factoryID);
        if (state->capture(factory, window, context))
        {
            // The list takes over the creator's reference. Both vectors grow together, so a
            // window's place in captured is its state's place in states.
            states.push_back(state);
            captured.push_back(window);
        }
        else
            state->releaseRef();
    }
    zOrder.clear();
    // Each entry is a state position, listed front to back. Suppose the plane shows A, B, C and A
    // is a child of C: the states are stored as B, C, A, and the z-order becomes 2, 0, 1. Windows
    // whose factory stored nothing are passed over.
    for (UWindow* window : planeOrder)
    {
        const auto found = std::find(captured.begin(), captured.end(), window);
        if (found != captured.end()) zOrder.push_back(static_cast<int32>(found - captured.begin()));
    }
    return true;
}

// Reopens the stored windows, closes the context's others, then restores the stacking. Existing
// windows are collected first, because a factory may answer with one of them instead of a new one,
// and those must stay open. It returns false only for a layout without the captured flag; a window
// that fails to open is skipped and does not change the result.
bool UWindowLayout::apply(CmObject* context)
{
    if (!(flags & kCaptured)) return false;
    UWindowManager& m = manager();
    bool scaling = false;
    double scaleX = 1.0, scaleY = 1.0;
    // Scaling starts when the layout was taken on a work area wider or higher than the present
    // one. A layout from 2560 by 1440 applied on 1280 by 1440 gets the factors 0.5 and 1.0. A
    // layout without a recorded size is applied as stored.
    if (screenWidth >= 1 && screenHeight >= 1)
    {
        const URect area = UDesktop::getWorkArea();
        if (screenWidth > area.getWidth() || screenHeight > area.getHeight())
        {
            scaling = true;
            scaleX = static_cast<double>(area.getWidth()) / screenWidth;
            scaleY = static_cast<double>(area.getHeight()) / screenHeight;
        }
    }
    // The former value is put back at the end, so an apply that runs inside another restoration
    // leaves the outer one's pointer as it was.
    UWindowLayout* before = m.restoringLayout;
    m.restoringLayout = this;
    // Opening and closing windows runs other code, which may drop the layout from its list. This
    // reference keeps it alive until the end.
    retain();

    // The windows of the context; those the layout does not reopen close.
    std::vector<UWindow*> closing;
    for (int32 plane : {UDesktop::kPanelPlane, UDesktop::kDocumentPlane})
        for (UWindow* window : windowsOfPlane(plane))
        {
            // The window that restoreWindow is bringing back is neither closed nor unzoomed here;
            // its state takes it over in the loop below.
            if (window == m.restoringWindow) continue;
            UWindowFactory* factory = m.findFactoryForWindow(window);
            // The plain ownership test finds the factory, and the second one narrows the choice to
            // the context, so windows of another context stay open.
            if (!factory || !factory->ownsWindowForContext(window, context)) continue;
            // The reference keeps the pointer valid even if the window goes while others are
            // opened or closed. It is given back either when the window turns out to be reused or
            // after the closing loop.
            window->retain();
            closing.push_back(window);
            if (window->isZoomed()) window->zoom(false);
        }

    m.setApplying(true);
    UWindow* zoomed = nullptr;
    // By state position, as the z-order counts: null where nothing opened.
    const std::vector<UWindowState*> restoring(states);
    std::vector<UWindow*> opened(restoring.size(), nullptr);
    for (size_t at = 0; at < restoring.size(); ++at)
    {
        UWindowState* state = restoring[at];
        UWindow* window = nullptr;
        // This state belongs to the window already being restored further up the call chain, so
        // that window is used and the factory is not asked again. The pointers are cleared because
        // the match may be used once only.
        if (state == m.restoringState && m.restoringWindow)
        {
            window = m.restoringWindow;
            m.restoringWindow = nullptr;
            m.restoringState = nullptr;
        }
        else
        {
            UWindowFactory* factory = m.findFactory(state->getFactoryID().text8());
            if (!factory || !state->getState()) continue;
            // Queued lists inside the state may have been read to their end by an earlier
            // restoration.
            state->getState()->rewindLists();
            window = factory->openWindow(state->getState(), context);
            if (!window) continue;
        }
        if (scaling)
        {
            URect rect;
            String id;
            // A state without a rectangle, such as a minimized window's, leaves its window
            // unscaled.
            if (state->getRect(rect, id))
            {
                // The position comes from the stored rectangle, with fractions cut off: left 1001
                // at 0.5 becomes 500. The size is taken from the opened window, which has its
                // restored size by now, and is scaled only if the window can be resized.
                window->setPosition(Veltraxon::Point(static_cast<int32>(rect.left * scaleX),
                                                     static_cast<int32>(rect.top * scaleY)));
                if (window->getStyle() & UWindow::kResizable)
                {
                    UPoint size;
                    window->getSize(size);
                    window->setSize(Veltraxon::Point(static_cast<int32>(size.x * scaleX),
                                                     static_cast<int32>(size.y * scaleY)));
                }
            }
        }
        // If several windows come back zoomed, the last one in state order is the one brought
        // forward and zoomed at the end.
        if (window->isZoomed()) zoomed = window;
        opened[at] = window;
        // The factory answered with a window that was already open. It leaves the closing list,
        // together with the reference taken for that list.
        const auto found = std::find(closing.begin(), closing.end(), window);
        if (found != closing.end())
        {
            (*found)->releaseRef();
            closing.erase(found);
        }
    }

    for (UWindow* window : closing)
    {
        // Closing one window may take others with it. A window that is already disposed, or no
        // longer in either plane, is therefore only released.
        const int32 plane = UDesktop::getPlane(window);
        if (!window->isDisposed() && (plane == UDesktop::kDocumentPlane || plane == UDesktop::kPanelPlane))
            window->close();
        window->releaseRef();
    }

    std::vector<int32> order = zOrder;
    // A layout without a z-order is stacked in state order, the first state in front.
    if (order.empty())
        for (size_t i = 0; i < opened.size(); ++i)
            order.push_back(static_cast<int32>(i));
    std::vector<UWindow*> panels, documents;
    for (int32 position : order)
    {
        // A negative position, or one past the end, restores nothing.
        if (position < 0 || position >= static_cast<int32>(opened.size())) continue;
        UWindow* window = opened[size_t(position)];
        // Positions whose window did not open, has gone meanwhile or is collapsed take no part in
        // the stacking.
        if (!window || window->isDisposed() || window->isCollapsed()) continue;
        (UDesktop::getPanelPlane()->containsWindow(window) ? panels : documents).push_back(window);
    }
    // The order runs front to back, so the windows are raised from the back: for A, B, C first C,
    // then B, then A, which ends on top. Membership is tested again for each because raising a
    // window may change the planes. With a zoomed window the documents are not restacked, as that
    // window goes to the front below.
    if (!zoomed)
        for (auto it = documents.rbegin(); it != documents.rend(); ++it)
            if (UDesktop::getDocumentPlane()->containsWindow(*it)) (*it)->bringToFront();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (UDesktop::getPanelPlane()->containsWindow(*it)) (*it)->bringToFront();
    // The flag goes down before highlighting and zooming, so code that these two set off no longer
    // sees a layout being applied.
    m.setApplying(false);

    if (!zoomed)
    {
        // The frontmost document gets the highlight and the others lose it.
        for (size_t i = 0; i < documents.size(); ++i)
            documents[i]->setHilite(i == 0);
    }
    else
    {
        UDesktop::moveToFrontOfPlane(UDesktop::kDocumentPlane, zoomed);
        zoomed->zoom(true);
    }
    m.restoringLayout = before;
    releaseRef();
    return true;
}

// Brings back one existing window from the first state that carries its factory's identifier;
// later states with the same identifier are not tried. The factory is expected to answer with the
// window itself. The result is true only in that case, and showWindow otherwise shows the window
// in the plain way.
bool UWindowLayout::restoreWindow(CmObject* context, UWindow* window)
{
    UWindowManager& m = manager();
    UWindowFactory* factory = m.findFactoryForWindow(window);
    if (!factory) return false;
    const char8* factoryID = factory->getID();
    UWindowState* match = nullptr;
    for (UWindowState* state : states)
        if (sameID(state->getFactoryID(), factoryID))
        {
            match = state;
            break;
        }
    if (!match) return false;
    // Held for the same reason as in apply: the factory runs other code while the layout is still
    // needed.
    retain();
    m.restoringLayout = this;
    // These pointers are for an apply that the factory may start while it opens the window: it
    // then spares this window and pairs it with this state. They have to be set before openWindow
    // and cleared after it.
    m.restoringWindow = window;
    m.restoringState = match;
    m.setApplying(true);
    UWindow* restored = nullptr;
    if (UWindowFactory* owner = m.findFactory(match->getFactoryID().text8()); owner && match->getState())
    {
        match->getState()->rewindLists();
        restored = owner->openWindow(match->getState(), context);
        if (restored && !restored->isCollapsed()) restored->bringToFront();
    }
    m.setApplying(false);
    m.restoringLayout = nullptr;
    m.restoringWindow = nullptr;
    m.restoringState = nullptr;
    releaseRef();
    return restored == window;
}

// Writes the states and the z-order as queued lists, which keep their order. Screen size and lock
// are written only when present; restoreAttributes reads their absence as zero and unlocked. The
// captured flag is not written, because reading sets it in any case.
bool UWindowLayout::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Name", name);
    for (UWindowState* state : states)
        attributes.queueObjectState("Window States", state, false);
    for (int32 position : zOrder)
        attributes.addInt("Z-Order", position);
    if (screenWidth > 0) attributes.setInt("ScreenWidth", screenWidth);
    if (screenHeight > 0) attributes.setInt("ScreenHeight", screenHeight);
    if (isLocked()) attributes.setInt("Locked", 1);
    attributes.setInt("ID", id);
    return true;
}

bool UWindowLayout::restoreAttributes(FAttributes& attributes)
{
    // Whatever comes from the attributes counts as captured, so apply accepts it even with no
    // states.
    flags |= kCaptured;
    String text;
    if (attributes.getString("Name", text)) name = text;
    removeStates();
    for (;;)
    {
        // The list's length is not known beforehand. An object is made for each attempt, and the
        // one that finds nothing left is released.
        auto* state = new UWindowState;
        if (!attributes.restoreNextObject("Window States", state))
        {
            state->releaseRef();
            break;
        }
        states.push_back(state);
    }
    zOrder.clear();
    for (int32 position = 0; attributes.nextInt32("Z-Order", position);)
        zOrder.push_back(position);
    // Reset first, because entries missing from the attributes leave the variables untouched.
    screenWidth = 0;
    screenHeight = 0;
    attributes.getInt("ScreenWidth", screenWidth);
    attributes.getInt("ScreenHeight", screenHeight);
    int32 locked = 0;
    attributes.getInt("Locked", locked);
    // Set in both directions, so a lock from the layout's former content does not survive. A
    // missing ID, by contrast, keeps the present one.
    setFlag(kLocked, locked != 0);
    attributes.getInt("ID", id);
    return true;
}

// Writes version, name, states, z-order, flags and screen size in the order readBinary expects, so
// a change here needs its counterpart there. The layout's ID is not part of this form; the
// attribute form carries it.
bool UWindowLayout::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(kVersion);
    FString(name).writeBinary(archive);
    stream->writeInt32(countStates());
    for (UWindowState* state : states)
    {
        // Each state passes through a temporary attribute list, which is released before the
        // result is looked at so that a failed write does not leak it.
        auto* list = new FAttributes;
        state->storeAttributes(*list);
        const bool saved = list->saveToStream(archive);
        list->releaseRef();
        if (!saved) return false;
    }
    stream->writeInt32(static_cast<int32>(zOrder.size()));
    for (int32 position : zOrder)
        stream->writeInt32(position);
    stream->writeInt16u(flags);
    stream->writeInt32(screenWidth);
    stream->writeInt32(screenHeight);
    return archive.getError() == 0;
}

// Accepts three versions. Version 3 has an extra 16-bit word after the version and legacy states;
// 4 stores the states as attribute lists; 5 adds the screen size at the end. A failure part of the
// way leaves the layout partly filled, so the caller should drop it, as readLayoutList does.
bool UWindowLayout::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    if (!stream || !stream->readInt32(version)) return false;
    // An unknown version is refused before the present content is removed.
    if (version != 3 && version != 4 && version != 5) return false;
    removeStates();
    zOrder.clear();
    if (version == 3)
    {
        uint16 byteOrder = 0;
        // The word is read to move past it; its value is not used.
        if (!stream->readInt16u(byteOrder)) return false;
    }
    FString text;
    if (!text.readBinary(archive)) return false;
    name = text;
    int32 count = 0;
    // Negative counts and counts above kMaxStates are refused before any state is read.
    if (!stream->readInt32(count) || count < 0 || count > kMaxStates) return false;
    for (int32 i = 0; i < count; ++i)
    {
        auto* state = new UWindowState;
        bool read = false;
        if (version == 3)
            read = state->readLegacy(archive);
        else
        {
            auto* list = new FAttributes;
            read = list->loadFromStream(archive) && state->restoreAttributes(*list);
            list->releaseRef();
        }
        if (!read)
        {
            state->releaseRef();
            return false;
        }
        states.push_back(state);
    }
    int32 entries = 0;
    // There can be no more z-order entries than states. The positions themselves are not checked
    // here, since apply passes over those out of range.
    if (!stream->readInt32(entries) || entries < 0 || entries > count) return false;
    for (int32 i = 0; i < entries; ++i)
    {
        int32 position = 0;
        if (!stream->readInt32(position)) return false;
        zOrder.push_back(position);
    }
    // The flags are replaced as a whole, so for this form the captured bit comes from the stream.
    if (!stream->readInt16u(flags)) return false;
    if (version == 5 && (!stream->readInt32(screenWidth) || !stream->readInt32(screenHeight))) return false;
    return true;
}

// ---------------------------------------------------------------------------
// UWindowManager: the instance and the switches

UWindowManager::UWindowManager() = default;

UWindowManager::~UWindowManager()
{
    // For the process-wide manager the command handler goes first, so no command arrives while the
    // lists are being emptied.
    if (gManager == this)
    {
        GCommandManager::instance().removeHandler(this);
        gManager = nullptr;
    }
    clearList(globals);
    clearList(workspaces);
    clearList(projectLayouts);
    for (UWindowFactory* factory : factories)
        factory->releaseRef();
    factories.clear();
}

// Creates the manager on first use. This lets factories register themselves at any time, also
// before enable.
UWindowManager* UWindowManager::instance()
{
    if (!gManager) gManager = new UWindowManager;
    return gManager;
}

UWindowManager* UWindowManager::peekInstance()
{
    return gManager;
}

void UWindowManager::destroyInstance()
{
    // Releasing the last reference runs the destructor, which clears the pointer too. The
    // assignment after it covers the case where someone else still holds the manager: the next
    // call of instance then makes a new one.
    if (UWindowManager* dying = gManager) dying->releaseRef();
    gManager = nullptr;
}

void UWindowManager::enable()
{
    // A second call does nothing, so the handler and the commands are not added twice.
    if (gEnabled) return;
    gEnabled = true;
    UWindowManager* m = instance();
    GCommandManager::instance().addHandler(m);
    m->registerCommands();
}

bool UWindowManager::isEnabled()
{
    return gEnabled;
}

void UWindowManager::resetEnabledForTesting()
{
    gEnabled = false;
    if (gManager) GCommandManager::instance().removeHandler(gManager);
}

void UWindowManager::registerCommands()
{
    GCommandManager::instance().registerCommands(kCommands, static_cast<int32>(std::size(kCommands)));
}

void UWindowManager::setApplying(bool state)
{
    // The manager's flag and the desktop's are changed together, so that both give the same
    // answer.
    setFlag(kApplying, state);
    UDesktop::setApplyingLayout(state);
}

void UWindowManager::setApplyingLayout(bool state)
{
    instance()->setApplying(state);
}

bool UWindowManager::isApplyingLayout()
{
    return gManager && (gManager->flags & kApplying) != 0;
}

void UWindowManager::enableMenus()
{
    setFlag(kMenusEnabled, true);
    updateMenus();
}

void UWindowManager::disableMenus()
{
    setFlag(kMenusEnabled, false);
    updateMenus();
}

void UWindowManager::setUseLayoutIDs(bool state)
{
    setFlag(kUseLayoutIDs, state);
    updateMenus();
    setModified();
}

void UWindowManager::setUseProjectLayouts(bool state)
{
    setFlag(kUseProjectLayouts, state);
    // The current layout was chosen from the list that is now being left, so the choice is
    // dropped.
    current = nullptr;
    updateMenus();
    setModified();
}

void UWindowManager::clearList(std::vector<UWindowLayout*>& list)
{
    // The list is emptied before the references are given up, so code that runs during a release
    // finds no layout that is already going.
    std::vector<UWindowLayout*> old;
    old.swap(list);
    for (UWindowLayout* layout : old)
        layout->releaseRef();
}

std::vector<UWindowLayout*>& UWindowManager::currentList()
{
    // getLayout and the operations built on it count in the list chosen here. An index obtained
    // before the project-layout switch changes may name another layout afterwards.
    return usesProjectLayouts() ? projectLayouts : globals;
}

const std::vector<UWindowLayout*>& UWindowManager::currentList() const
{
    return usesProjectLayouts() ? projectLayouts : globals;
}

// ----- Factories -----

void UWindowManager::addFactory(UWindowFactory* factory)
{
    if (!factory) return;
    // The list holds a reference of its own. Duplicates are not sought: a factory added twice has
    // to be removed twice.
    factory->retain();
    factories.push_back(factory);
}

bool UWindowManager::removeFactory(UWindowFactory* factory)
{
    const auto found = std::find(factories.begin(), factories.end(), factory);
    if (found == factories.end()) return false;
    // Taken off the list before the release, because that may destroy the factory. A factory that
    // is not on the list is not released.
    factories.erase(found);
    factory->releaseRef();
    return true;
}

UWindowFactory* UWindowManager::findFactory(const char8* id) const
{
    if (!id) return nullptr;
    // Compared byte for byte in registration order, so the first of two factories with the same
    // identifier is found. Factories without an identifier are passed over.
    for (UWindowFactory* factory : factories)
        if (const char8* own = factory->getID(); own && std::strcmp(own, id) == 0) return factory;
    return nullptr;
}

UWindowFactory* UWindowManager::findFactoryForWindow(UWindow* window) const
{
    if (!window) return nullptr;
    // The first factory that claims the window gets it, in registration order.
    for (UWindowFactory* factory : factories)
        if (factory->ownsWindow(window)) return factory;
    return nullptr;
}

// ----- Workspaces -----

UWindowLayout* UWindowManager::getWorkspace(int32 index) const
{
    return index >= 0 && index < countWorkspaces() ? workspaces[size_t(index)] : nullptr;
}

int32 UWindowManager::getActiveWorkspaceIndex() const
{
    const auto found = std::find(workspaces.begin(), workspaces.end(), active);
    // The answer is -1 when no workspace is active; getWorkspace turns that into null, so the
    // result can be passed on without a test.
    return active && found != workspaces.end() ? static_cast<int32>(found - workspaces.begin()) : -1;
}

String UWindowManager::getWorkspaceName(int32 index) const
{
    UWindowLayout* layout = getWorkspace(index);
    return layout ? layout->getName() : String(kNotFound.getText());
}

int32 UWindowManager::getWorkspaceID(int32 index) const
{
    UWindowLayout* layout = getWorkspace(index);
    return layout ? layout->getID() : -1;
}

void UWindowManager::setWorkspaceName(int32 index, const String& text)
{
    UWindowLayout* layout = getWorkspace(index);
    if (!layout) return;
    layout->setName(text);
    updateMenus();
    setModified();
}

void UWindowManager::setWorkspaceID(int32 index, int32 newID)
{
    UWindowLayout* layout = getWorkspace(index);
    if (!layout) return;
    layout->setID(newID);
    updateMenus();
    setModified();
}

// Puts a new layout in a workspace's place and takes over the caller's reference to it. The index
// has to be valid, since it is not checked. If the old one was active, the new one becomes active.
// The old one may be gone on return, so a caller that still needs it must hold a reference.
void UWindowManager::replaceWorkspace(int32 index, UWindowLayout* layout)
{
    UWindowLayout* old = workspaces[size_t(index)];
    workspaces[size_t(index)] = layout;
    if (active == old) active = layout;
    old->releaseRef();
}

// Names the workspace after the next number, "Workspace 4" when there are three, and makes it
// active. Nothing is captured into it: apply refuses a layout without the captured flag, so the
// windows stay as they are and the new workspace starts from the present screen. A refused name
// dialog gives -1 and adds nothing.
int32 UWindowManager::newWorkspace(bool ask)
{
    const String name = layoutName(kWorkspaceNumber, countWorkspaces() + 1);
    auto* layout = new UWindowLayout(name.text16(), UWindowLayout::kWorkspace);
    if (ask && !askName(layout, kNewWorkspaceTitle.getText()))
    {
        layout->releaseRef();
        return -1;
    }
    workspaces.push_back(layout);
    setModified();
    const int32 position = countWorkspaces() - 1;
    activateWorkspace(position);
    return position;
}

bool UWindowManager::activateWorkspace(int32 index)
{
    UWindowLayout* target = getWorkspace(index);
    if (!target) return false;
    // An unlocked workspace that is already active has nothing to restore. A locked one is applied
    // again, which brings back its fixed arrangement after windows were moved.
    if (target == active && !target->isLocked()) return false;
    // The target is used after other windows' code has run, so it is held until the end.
    target->retain();
    // While this is set, capture records the size of the work area, which a later apply needs for
    // scaling.
    setWorkspaceOperation(true);
    // An unlocked workspace follows the user, so the screen is stored into it before it is left. A
    // locked one keeps the arrangement it was locked with. The capture goes into a new layout with
    // the same name and ID, which then takes the old one's place.
    if (active && active != target && !active->isLocked())
    {
        auto* fresh =
            new UWindowLayout(active->getName().text16(), UWindowLayout::kWorkspace, active->getID());
        fresh->capture(context);
        replaceWorkspace(getActiveWorkspaceIndex(), fresh);
    }
    // Changed before the windows are restored, so code that runs meanwhile already sees the new
    // workspace as active.
    active = target;
    target->apply(context);
    updateMenus();
    setWorkspaceOperation(false);
    target->releaseRef();
    return true;
}

// Unlocking just clears the flag. Locking the active workspace captures the screen first, because
// the stored states date from the last switch and not from now. Locking another workspace keeps
// its states. An index of -1, as when none is active, answers false.
bool UWindowManager::toggleWorkspaceLock(int32 index)
{
    UWindowLayout* layout = getWorkspace(index);
    if (!layout) return false;
    if (layout->isLocked())
        layout->setFlag(UWindowLayout::kLocked, false);
    else if (layout == active)
    {
        setWorkspaceOperation(true);
        auto* fresh = new UWindowLayout(layout->getName().text16(),
                                        UWindowLayout::kWorkspace | UWindowLayout::kLocked, layout->getID());
        fresh->capture(context);
        replaceWorkspace(index, fresh);
        setWorkspaceOperation(false);
    }
    else
        layout->setFlag(UWindowLayout::kLocked, true);
    updateMenus();
    return true;
}

bool UWindowManager::removeWorkspace(int32 index)
{
    UWindowLayout* layout = getWorkspace(index);
    // The active workspace stays: active would otherwise point to a released layout.
    if (!layout || layout == active) return false;
    workspaces.erase(workspaces.begin() + index);
    layout->releaseRef();
    updateMenus();
    setModified();
    return true;
}

// Appends a layout made from a workspace to the list in use. For the active, unlocked workspace it
// is taken from the screen, because the stored states may be out of date. In the other cases the
// states are copied, and a lock goes along with them.
bool UWindowManager::workspaceToLayout(int32 index)
{
    UWindowLayout* workspace = getWorkspace(index);
    if (!workspace) return false;
    UWindowLayout* layout = nullptr;
    if (workspace == active && !workspace->isLocked())
    {
        layout = new UWindowLayout(workspace->getName().text16(), 0, workspace->getID());
        if (!layout->capture(context))
        {
            layout->releaseRef();
            return false;
        }
    }
    else
    {
        layout = new UWindowLayout(*workspace);
        layout->setFlag(UWindowLayout::kWorkspace, false);
    }
    currentList().push_back(layout);
    updateMenus();
    setModified();
    return true;
}

bool UWindowManager::layoutToWorkspace(int32 index)
{
    UWindowLayout* layout = getLayout(index);
    if (!layout) return false;
    // A copy, so later captures into the workspace leave the layout alone. It is appended but not
    // activated.
    auto* copy = new UWindowLayout(*layout);
    copy->setFlag(UWindowLayout::kWorkspace, true);
    workspaces.push_back(copy);
    updateMenus();
    setModified();
    return true;
}

// ----- Layouts -----

UWindowLayout* UWindowManager::getLayout(int32 index) const
{
    const auto& list = currentList();
    return index >= 0 && index < static_cast<int32>(list.size()) ? list[size_t(index)] : nullptr;
}

UWindowLayout* UWindowManager::getGlobalLayout(int32 index) const
{
    return index >= 0 && index < countGlobalLayouts() ? globals[size_t(index)] : nullptr;
}

void UWindowManager::addGlobalLayout(UWindowLayout* layout)
{
    // The list takes over the caller's reference.
    if (layout) globals.push_back(layout);
}

UWindowLayout* UWindowManager::getProjectLayout(int32 index) const
{
    return index >= 0 && index < countProjectLayouts() ? projectLayouts[size_t(index)] : nullptr;
}

String UWindowManager::getLayoutName(int32 index) const
{
    UWindowLayout* layout = getLayout(index);
    return layout ? layout->getName() : String(kNotFound.getText());
}

int32 UWindowManager::getLayoutID(int32 index) const
{
    UWindowLayout* layout = getLayout(index);
    return layout ? layout->getID() : -1;
}

void UWindowManager::setLayoutName(int32 index, const String& text)
{
    UWindowLayout* layout = getLayout(index);
    if (!layout) return;
    layout->setName(text);
    updateMenus();
    setModified();
}

void UWindowManager::setLayoutID(int32 index, int32 newID)
{
    UWindowLayout* layout = getLayout(index);
    if (!layout) return;
    layout->setID(newID);
    updateMenus();
    setModified();
}

bool UWindowManager::toggleLayoutLock(int32 index)
{
    UWindowLayout* layout = getLayout(index);
    if (!layout) return false;
    layout->setFlag(UWindowLayout::kLocked, !layout->isLocked());
    setModified();
    changed(1);
    return true;
}

int32 UWindowManager::getCurrentLayoutIndex() const
{
    const auto& list = currentList();
    const auto found = std::find(list.begin(), list.end(), current);
    return current && found != list.end() ? static_cast<int32>(found - list.begin()) : -1;
}

bool UWindowManager::isCurrentLayout(int32 index) const
{
    // The first test matters because -1 also stands for no current layout: without it, index -1
    // would count as current.
    return index >= 0 && index == getCurrentLayoutIndex();
}

void UWindowManager::setCurrentLayout(UWindowLayout* layout)
{
    current = layout;
}

void UWindowManager::forgetCurrentLayout()
{
    current = nullptr;
    updateMenus();
    setModified();
}

// Captures the screen before asking for a name, so the arrangement is the one in place when the
// command came. Cancelling gives -1 and drops the capture. With the question the result is simply
// 1; without it, it is the new layout's index, for example 2 for the third.
int32 UWindowManager::newLayout(bool ask)
{
    String name;
    name.printf(u"Layout %d", countLayouts() + 1);
    auto* layout = new UWindowLayout(name.text16(), 0);
    layout->capture(context);
    if (ask && !askName(layout, kNewLayoutTitle.getText()))
    {
        layout->releaseRef();
        return -1;
    }
    currentList().push_back(layout);
    current = layout;
    updateMenus();
    setModified();
    return ask ? 1 : countLayouts() - 1;
}

bool UWindowManager::recaptureLayout()
{
    UWindowLayout* layout = current;
    if (!layout) return false;
    // Asked before the capture, so cancelling leaves the stored arrangement untouched.
    if (!askName(layout, kRecaptureTitle.getText())) return false;
    // The recorded screen size is the base for scaling in apply; it is put back so that the
    // recapture does not change it.
    const int32 width = layout->getScreenWidth(), height = layout->getScreenHeight();
    layout->capture(context);
    layout->setScreenSize(width, height);
    updateMenus();
    setModified();
    return true;
}

// Makes the layout current and applies it without a context, which leaves each factory to its own
// rule for null. An index out of range, including the -1 of a failed search by ID, changes
// nothing.
bool UWindowManager::restoreLayout(int32 index)
{
    UWindowLayout* layout = getLayout(index);
    if (!layout) return false;
    if (current != layout)
    {
        current = layout;
        updateMenus();
        setModified();
    }
    // The reference keeps the layout alive while windows open and close, and until the copy below
    // is made.
    layout->retain();
    layout->apply(nullptr);
    // The screen now shows the layout, so the active workspace takes over its content but keeps
    // its own name. A locked workspace is left as it was.
    if (active && !active->isLocked())
    {
        auto* copy = new UWindowLayout(*layout);
        copy->setFlag(UWindowLayout::kWorkspace, true);
        copy->setName(active->getName());
        replaceWorkspace(getActiveWorkspaceIndex(), copy);
    }
    layout->releaseRef();
    changed(1);
    return true;
}

bool UWindowManager::removeLayout(int32 index)
{
    UWindowLayout* layout = getLayout(index);
    if (!layout) return false;
    // Forgotten before the release, so current does not point to a layout that may be gone.
    if (layout == current) forgetCurrentLayout();
    auto& list = currentList();
    list.erase(list.begin() + index);
    layout->releaseRef();
    updateMenus();
    setModified();
    return true;
}

int32 UWindowManager::findIndexByID(int32 id, bool inWorkspaces) const
{
    // The first layout with the ID wins when several share it.
    const auto& list = inWorkspaces ? workspaces : currentList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->getID() == id) return static_cast<int32>(i);
    return -1;
}

// ----- Capturing and applying -----

UWindowLayout* UWindowManager::captureLayout(CmObject* given)
{
    // The caller owns the returned layout. The operation flag makes the capture record the screen
    // size, and its former value is put back so that a call from within a workspace operation does
    // not end it.
    auto* layout = new UWindowLayout;
    const bool before = isWorkspaceOperation();
    setWorkspaceOperation(true);
    layout->capture(given);
    setWorkspaceOperation(before);
    return layout;
}

bool UWindowManager::applyLayout(CmObject* given, CmObject* object)
{
    // The layout arrives as a plain object, so its class is checked before the cast; null and
    // other kinds answer false.
    if (!object || !object->isA("UWindowLayout")) return false;
    const bool before = isWorkspaceOperation();
    setWorkspaceOperation(true);
    const bool applied = static_cast<UWindowLayout*>(object)->apply(given);
    setWorkspaceOperation(before);
    return applied;
}

// Tries to bring the window back as the layout has it. True means that this worked. False does not
// mean that the window stays hidden: apart from a null window, it is then shown and raised with
// the place it has.
bool UWindowManager::showWindow(UWindow* window, CmObject* given, CmObject* layout)
{
    if (!window) return false;
    if (layout && layout->isA("UWindowLayout"))
    {
        setWorkspaceOperation(true);
        const bool restored = static_cast<UWindowLayout*>(layout)->restoreWindow(given, window);
        setWorkspaceOperation(false);
        if (restored) return true;
    }
    window->show();
    window->bringToFront();
    return false;
}

// ----- Menus -----

UMenu* UWindowManager::createWorkspacesMenu()
{
    if (!gEnabled) return nullptr;
    UWindowManager* m = instance();
    auto* menu = new UMenu(kWorkspacesTitle.getText(), UMenuItem::kKeepSeparators);
    m->buildWorkspaceMenu(menu);
    // The manager remembers the menu without taking a reference, so menuDestroyed must be called
    // when the menu goes; updateMenus would otherwise reach a dead one.
    m->menus.push_back(menu);
    return menu;
}

void UWindowManager::menuDestroyed(UMenu* menu)
{
    // Uses the pointer directly, so a menu that goes after the manager does not create a new one.
    if (gManager) std::erase(gManager->menus, menu);
}

// Ties a menu item to its command when the application object offers that. Without such an
// application the item remains as it is, and selecting it still reaches the manager through its
// tag.
void UWindowManager::bindCommand(UMenuItem* item, const char8* name)
{
    CmObject* application = static_cast<CmObject*>(UController::instance().getApplication());
    if (!item || !application || !application->isA("GApplication")) return;
    // The binder interface is not part of GApplication as far as the compiler is told here, so the
    // object is asked at run time.
    if (auto* binder = dynamic_cast<IMenuCommandBinder*>(application))
        binder->bindMenuCommand(item, kWorkspacesCategory, name);
}

void UWindowManager::buildWorkspaceMenu(UMenu* menu)
{
    if (!menu) return;
    const bool locked = active && active->isLocked();
    UCommandMenuItem* lock =
        menu->addCommandItem(locked ? kUnlockTitle.getText() : kLockTitle.getText(), kLockTag, this);
    // With no active workspace there is nothing to lock, and the item is shown disabled.
    if (lock) lock->setEnabled(active != nullptr);
    bindCommand(lock, kLockCommand);
    bindCommand(menu->addCommandItem(kNewWorkspaceTitle.getText(), kNewWorkspaceTag, this), "New");
    bindCommand(menu->addCommandItem(kOrganizeTitle.getText(), kMoreTag, this), "Organize");
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    for (int32 i = 0; i < countWorkspaces(); ++i)
    {
        // After kMenuWorkspaces entries a single "More..." item stands for the rest; it has the
        // organizer's tag.
        if (i == kMenuWorkspaces)
        {
            menu->addCommandItem(kMoreTitle.getText(), kMoreTag, this);
            break;
        }
        UWindowLayout* workspace = workspaces[size_t(i)];
        String title;
        // A dot marks a locked workspace: the second one, named Main, reads "(2.) - Main" when
        // locked and "(2) - Main" when not.
        title.printf(workspace->isLocked() ? u"(%d.) - " : u"(%d) - ", i + 1);
        title.append(workspace->getName());
        UCommandMenuItem* item = menu->addCommandItem(title.text16(), kFirstWorkspaceTag + i, this);
        if (item && workspace == active) item->setChecked(true);
        // interpret uses the same rule, so the item shows the command that really reaches it. With
        // layout IDs on, a workspace at position 2 with ID 5 is bound to "Workspace 5". Commands
        // exist for 1 to 9 only; other numbers get none.
        const int32 number = usesLayoutIDs() ? workspace->getID() : i + 1;
        if (number >= 1 && number <= 9)
        {
            String command;
            command.printf("Workspace %d", static_cast<int>(number));
            bindCommand(item, command.text8());
        }
    }
}

String UWindowManager::getWindowMenuTitle() const
{
    String title(kWindowTitle.getText());
    if (areMenusEnabled() && active)
    {
        String number;
        // With the second workspace active the title reads "Window (2)", or "Window (2.)" when it
        // is locked.
        number.printf(active->isLocked() ? u" (%d.)" : u" (%d)", getActiveWorkspaceIndex() + 1);
        title.append(number);
    }
    return title;
}

// Rebuilds the remembered workspace menus, refreshes the window menu's title and tells the
// dependents. Operations that change a name, an ID, a lock or the active workspace end here, so
// the numbers and check marks agree with the lists. While the manager is not enabled nothing
// happens, not even the notice to dependents.
void UWindowManager::updateMenus()
{
    if (!gEnabled) return;
    // A copy is walked, because menuDestroyed may change the list meanwhile.
    for (UMenu* menu : std::vector<UMenu*>(menus))
    {
        menu->removeAll();
        menu->setEnabled(areMenusEnabled());
        if (areMenusEnabled()) buildWorkspaceMenu(menu);
    }
    const String title = getWindowMenuTitle();
    auto retitle = [&](UMenuBar* bar)
    {
        if (!bar) return;
        // The title is set only if it differs; -1 from firstDifference means equal.
        if (UMenu* windows = bar->getWindowsMenu();
            windows && windows->getTitle().firstDifference(title) != -1)
            windows->setTitle(title.text16());
    };
    // There is either one menu bar for the whole application or one for each document window; in
    // the second case every bar in the document plane is visited.
    if (UMenuBar* bar = UController::instance().getMenuBar())
        retitle(bar);
    else
        for (UWindow* window : windowsOfPlane(UDesktop::kDocumentPlane))
            retitle(window->getMenuBar());
    changed(1);
}

// ----- Messages -----

bool UWindowManager::notify(FMessage& message)
{
    // Only a positive answer counts as handled; both 0 and -1 become false.
    return handleMessage(message) > 0;
}

// Answers 1 for a handled menu selection, 0 for a message it does not know and -1 when the manager
// or its menus are switched off. Command messages get the answer of interpret.
int32 UWindowManager::handleMessage(FMessage& message)
{
    if (!gEnabled) return -1;
    if (message.isMessage("MenuSelect"))
    {
        if (!areMenusEnabled()) return -1;
        selectMenu(static_cast<int32>(message.getInt("Tag")));
        return 1;
    }
    if (message.isMessage("Interpret")) return interpret(message);
    return 0;
}

// Turns a menu tag into an operation. Layout and workspace tags are ranges, where the distance
// from the first tag is the index. A tag past the end of the list does no harm, because the index
// is checked by the operation. An unknown tag does nothing and still answers 1.
int32 UWindowManager::selectMenu(int32 tag)
{
    if (tag == kNewLayoutTag)
        newLayout(true);
    else if (tag == kOrganizeTag || tag == kMoreTag)
        openOrganizer();
    else if (tag == kRecaptureTag)
        recaptureLayout();
    else if (tag == kNewWorkspaceTag)
        newWorkspace(true);
    else if (tag == kLockTag)
        toggleWorkspaceLock(getActiveWorkspaceIndex());
    else if (tag >= kFirstLayoutTag && tag <= 1003)
        restoreLayout(tag - kFirstLayoutTag);
    else if (tag >= kFirstWorkspaceTag && tag <= 2025)
        activateWorkspace(tag - kFirstWorkspaceTag);
    return 1;
}

// Returns the first run of decimal digits at or after from, or -1 if there is none. "Workspace 12"
// searched from 10 gives 12. The sum is kept in 64 bits and tested after each digit, so it cannot
// overflow before the test.
int32 UWindowManager::findNumber(const String& text, int32 from)
{
    const int32 length = text.length();
    int32 i = std::max(from, 0);
    while (i < length && !(text.getChar16(i) >= u'0' && text.getChar16(i) <= u'9'))
        ++i;
    if (i >= length) return -1;
    int64 number = 0;
    for (; i < length && text.getChar16(i) >= u'0' && text.getChar16(i) <= u'9'; ++i)
    {
        number = number * 10 + (text.getChar16(i) - u'0');
        // A number that does not fit 31 bits is no number.
        if (number > 0x7FFFFFFF) return -1;
    }
    return static_cast<int32>(number);
}

// Carries out a command action. It answers 0 when menus are off or the category is foreign, -1
// when the message carries no action, and 1 for its own two categories, even if the name is
// unknown or the number leads to no layout.
int32 UWindowManager::interpret(FMessage& message)
{
    if (!areMenusEnabled()) return 0;
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return -1;
    auto* action = static_cast<GAction*>(object);
    const String& category = action->getCategory();
    const String& name = action->getName();
    if (category == kLayoutCategory)
    {
        if (name == "New")
            newLayout(true);
        else if (name == "Recapture")
            recaptureLayout();
        else if (name == "Organize")
            openOrganizer();
        else if (name.length() >= 6 && name.compareAt(0, String("Layout"), 6, false) == 0)
        {
            // A name without a usable number gives -1, which becomes 0 and restores nothing. The
            // search starts at 7, just past "Layout" and a space.
            const int32 number = std::max(findNumber(name, 7), 0);
            if (number >= 1)
            {
                // With layout IDs the number names the layout of that ID.
                const int32 position = usesLayoutIDs() ? findIndexByID(number, false) : number - 1;
                // An ID that no layout has gives -1, which restoreLayout refuses.
                restoreLayout(position);
            }
        }
        return 1;
    }
    if (category == kWorkspacesCategory)
    {
        if (name == "New")
            newWorkspace(true);
        else if (name == kLockCommand)
            toggleWorkspaceLock(getActiveWorkspaceIndex());
        else if (name == "Organize")
            openOrganizer();
        else
        {
            int32 number = 0;
            if (name.length() >= 9 && name.compareAt(0, String("Workspace"), 9, false) == 0)
                number = std::max(findNumber(name, 10), 0);
            // With layout IDs off, "Workspace 3" activates index 2. With them on, the workspace
            // whose ID is 3 is activated, wherever it stands.
            if (number > 0) activateWorkspace(usesLayoutIDs() ? findIndexByID(number, true) : number - 1);
        }
        return 1;
    }
    return 0;
}

// ----- Persistence -----

bool UWindowManager::storeAttributes(FAttributes& attributes)
{
    // The global layouts and three switches go into the settings. Workspaces and project layouts
    // are written separately by storeWorkspaces.
    for (UWindowLayout* layout : globals)
        attributes.queueObjectState("Layouts", layout, false);
    attributes.setInt("UseLayoutIDs", usesLayoutIDs() ? 1 : 0);
    attributes.setInt("UseProjectLayouts", usesProjectLayouts() ? 1 : 0);
    attributes.setInt("AutoInstantiate", autoInstantiates() ? 1 : 0);
    return true;
}

namespace
{

// Appends layouts until the attributes have no further one; the object made for the last, failing
// attempt is released. The target list is not emptied here, so callers clear it first.
void restoreLayouts(FAttributes& attributes, std::vector<UWindowLayout*>& into)
{
    for (;;)
    {
        auto* layout = new UWindowLayout;
        if (!attributes.restoreNextObject("Layouts", layout))
        {
            layout->releaseRef();
            return;
        }
        into.push_back(layout);
    }
}

} // namespace

bool UWindowManager::restoreAttributes(FAttributes& attributes)
{
    clearList(globals);
    restoreLayouts(attributes, globals);
    int32 value = 0;
    // A switch missing from the attributes keeps its present value.
    if (attributes.getInt("UseLayoutIDs", value)) setFlag(kUseLayoutIDs, value != 0);
    if (attributes.getInt("UseProjectLayouts", value)) setFlag(kUseProjectLayouts, value != 0);
    if (attributes.getInt("AutoInstantiate", value)) setFlag(kAutoInstantiate, value != 0);
    updateMenus();
    return true;
}

bool UWindowManager::storeWorkspaces(FAttributes& attributes)
{
    auto* list = new FAttributes;
    // The active workspace is stored as an index, -1 when there is none.
    list->setInt("Active Workspace Index", getActiveWorkspaceIndex());
    for (UWindowLayout* layout : workspaces)
        list->queueObjectState("Layouts", layout, false);
    attributes.setObject("Workspaces", list, 1);
    auto* layouts = new FAttributes;
    // The list in use is written, so with project layouts switched off the entry holds the global
    // ones.
    for (UWindowLayout* layout : currentList())
        layouts->queueObjectState("Layouts", layout, false);
    attributes.setObject("Project Layouts", layouts, 1);
    return true;
}

// Replaces the workspaces with the stored ones and marks the stored index as active. No window is
// touched: applying the active workspace is left to the caller. Without a "Workspaces" entry it
// answers false and changes nothing.
bool UWindowManager::restoreWorkspaces(FAttributes& attributes)
{
    FAttributes* list = attributes.getSubAttributes("Workspaces");
    if (!list) return false;
    // Cleared before the list, since the layout it points to may go with it.
    active = nullptr;
    clearList(workspaces);
    restoreLayouts(*list, workspaces);
    int32 index = -1;
    // An index out of range leaves no workspace active.
    if (list->getInt("Active Workspace Index", index)) active = getWorkspace(index);
    if (FAttributes* layouts = attributes.getSubAttributes("Project Layouts"))
    {
        clearList(projectLayouts);
        restoreLayouts(*layouts, projectLayouts);
        // The current layout may have belonged to the list just replaced.
        if (current) forgetCurrentLayout();
    }
    // A lone workspace is filled up from the global layouts, beginning with the second, because
    // the existing workspace stands in for the first. One workspace and three global layouts give
    // three workspaces.
    if (autoInstantiates() && countWorkspaces() == 1 && countGlobalLayouts() >= 2)
        for (size_t i = 1; i < globals.size(); ++i)
        {
            auto* copy = new UWindowLayout(*globals[i]);
            copy->setFlag(UWindowLayout::kWorkspace, true);
            workspaces.push_back(copy);
        }
    updateMenus();
    return true;
}

// Sets the workspaces up afresh from the first source that applies: the layouts in the given list,
// copies of the global layouts if automatic instantiation is on, or a single empty "Main". The
// first becomes active but is not applied. A non-empty list without any layout in it leaves no
// workspaces at all.
void UWindowManager::resetWorkspaces(CmContainer* list)
{
    active = nullptr;
    clearList(workspaces);
    if (list && list->count() > 0)
    {
        if (CmIterator* it = list->newIterator())
        {
            while (CmObject* object = it->next())
                if (object->isA("UWindowLayout"))
                {
                    // Objects from the list are shared, not copied, so the manager needs a
                    // reference of its own to each.
                    object->retain();
                    workspaces.push_back(static_cast<UWindowLayout*>(object));
                }
            delete it;
        }
    }
    else if (autoInstantiates() && countGlobalLayouts() >= 1)
    {
        for (UWindowLayout* layout : globals)
        {
            auto* copy = new UWindowLayout(*layout);
            copy->setFlag(UWindowLayout::kWorkspace, true);
            workspaces.push_back(copy);
        }
    }
    else
        workspaces.push_back(new UWindowLayout(u"Main", UWindowLayout::kWorkspace));
    active = getWorkspace(0);
    // Needed only when project layouts are in use: current then points into the list that is
    // emptied next.
    if (usesProjectLayouts() && current) forgetCurrentLayout();
    clearList(projectLayouts);
    for (UWindowLayout* layout : globals)
    {
        // Project layouts start as the very same objects as the global ones, each with a second
        // reference. Renaming one through either list therefore shows in both, until the project's
        // own list is read.
        layout->retain();
        projectLayouts.push_back(layout);
    }
    updateMenus();
}

bool UWindowManager::writeLayoutList(FArchive& archive, const std::vector<UWindowLayout*>& list)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The marker comes before the count; the reader takes -1 here as an empty list without a
    // count.
    stream->writeInt32(0);
    stream->writeInt32(static_cast<int32>(list.size()));
    for (UWindowLayout* layout : list)
        if (!layout->writeBinary(archive)) return false;
    return archive.getError() == 0;
}

// Replaces the list's content with the stored layouts. When a layout fails to read, the ones
// before it stay in the list and the answer is false, so the caller decides what to do with them.
bool UWindowManager::readLayoutList(FArchive& archive, std::vector<UWindowLayout*>& list)
{
    clearList(list);
    FStream* stream = archive.getStream();
    int32 marker = 0;
    if (!stream || !stream->readInt32(marker)) return false;
    if (marker == -1) return true;
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    // The count bounds nothing: layouts are read until the count or the
    // first that fails, never reserved ahead.
    for (int32 i = 0; i < count; ++i)
    {
        auto* layout = new UWindowLayout;
        if (!layout->readBinary(archive))
        {
            layout->releaseRef();
            return false;
        }
        list.push_back(layout);
    }
    return true;
}

bool UWindowManager::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(1);
    // Only the bits of the mask 0x70 are kept between sessions; the others describe the running
    // manager.
    stream->writeInt16u(static_cast<uint16>(flags & 0x70));
    if (!writeLayoutList(archive, globals)) return false;
    stream->writeInt16u(binaryWord);
    return archive.getError() == 0;
}

bool UWindowManager::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 version = 0;
    if (!stream || !stream->readInt32(version)) return false;
    // Another version is not treated as an error: nothing more is read and the manager stays as it
    // is.
    if (version != 1) return true;
    uint16 stored = 0;
    if (!stream->readInt16u(stored)) return false;
    // The masked bits come from the stream and the rest stay. With flags 0x13 and a stored 0x60
    // the result is 0x63.
    flags = static_cast<uint16>((flags & ~0x70) | (stored & 0x70));
    const bool read = readLayoutList(archive, globals);
    // Done even after a failed read, because the global layouts have been replaced by then.
    updateMenus();
    if (!read) return false;
    return stream->readInt16u(binaryWord);
}

// Reads a whole list followed by the position of one layout, and returns that one with a reference
// for the caller. A failed read or a position out of range gives null.
UWindowLayout* UWindowManager::readLayout(FArchive& archive)
{
    std::vector<UWindowLayout*> list;
    const bool read = readLayoutList(archive, list);
    int32 position = -1;
    UWindowLayout* found = nullptr;
    if (read && archive.getStream() && archive.getStream()->readInt32(position) && position >= 0 &&
        position < static_cast<int32>(list.size()))
    {
        found = list[size_t(position)];
        // Retained before the list is cleared, which gives up the list's own reference.
        found->retain();
    }
    clearList(list);
    return found;
}

void UWindowManager::loadSettings()
{
    // Neither loading nor saving creates a manager; without one there is nothing to fill or write.
    if (!gEnabled || !gManager) return;
    FXmlArchive::loadFile(kSettingsFile, kSettingsObject, gManager);
}

void UWindowManager::saveSettings()
{
    if (!gEnabled || !gManager) return;
    FXmlArchive::writeObject(kSettingsFile, kSettingsObject, gManager, false);
}

// ----- Organizer and name dialog -----

QUIVRA_SEAM(uWindowManagerSetOrganizerOpenerSeam, "UWindowManager::setOrganizerOpener", "frame_gui");

void UWindowManager::setOrganizerOpener(OrganizerOpener opener)
{
    uWindowManagerSetOrganizerOpenerSeam.setInstalled(opener != nullptr);
    gOrganizerOpener = opener;
}

QUIVRA_SEAM(uWindowManagerSetNameAskerSeam, "UWindowManager::setNameAsker", "frame_gui");

void UWindowManager::setNameAsker(NameAsker asker)
{
    uWindowManagerSetNameAskerSeam.setInstalled(asker != nullptr);
    gNameAsker = asker;
}

void UWindowManager::openOrganizer()
{
    // Without an installed opener the command does nothing.
    if (gOrganizerOpener) gOrganizerOpener();
}

bool UWindowManager::askName(UWindowLayout* layout, const char16* title)
{
    // Without the dialog layer there is nobody to ask: the name stands.
    return gNameAsker ? gNameAsker(layout, title) : true;
}
