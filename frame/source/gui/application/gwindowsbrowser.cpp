/*
 * Shows the open windows as a tree and applies an action to those chosen there. The informer fills
 * the tree from the desktop and rebuilds it whenever the desktop reports a change. The view puts
 * the tree beside a column of controls and sends each button's tag to one action method, while OK
 * and Cancel go on to the enclosing window. That is either a modal dialog or a document window,
 * depending on the kind of application, and each ends in its own way. Only the document window
 * remembers its size and place, in the settings pool.
 */
#include "gui/application/gwindowsbrowser.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/application/gapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/ufont.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/windows/udesktop.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Beside a menu's field: its arrow column and the gap before its title.
constexpr int32 kWindowsBrowserTitleRoom = 20;

const char16* windowsBrowserText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

UScheme* windowsBrowserScheme()
{
    UScheme* scheme = UModalDialog::getScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// Tree entries can also stand for the desktop, so the type is tested before the cast and anything
// else gives null.
UWindow* windowsBrowserWindowOf(CmObject* object)
{
    return object && object->isA("UWindow") ? static_cast<UWindow*>(object) : nullptr;
}

// Holds a reference to each window while an action may close some of them.
class WindowsBrowserHold
{
public:
    // Keeps its own copy of the vector, so the references released at the end are exactly the ones
    // taken here, even if the caller's vector changes meanwhile.
    explicit WindowsBrowserHold(const std::vector<UWindow*>& windows) : held(windows)
    {
        for (UWindow* window : held)
            window->retain();
    }
    ~WindowsBrowserHold()
    {
        for (UWindow* window : held)
            window->release();
    }
    // A copy would release every window a second time.
    WindowsBrowserHold(const WindowsBrowserHold&) = delete;
    WindowsBrowserHold& operator=(const WindowsBrowserHold&) = delete;

private:
    std::vector<UWindow*> held;
};

struct WindowsBrowserDefault
{
    const char8* key;
    int32 value;
};
// An XPos of -1 means that no place has been stored yet, and the window is then centered.
constexpr WindowsBrowserDefault kWindowsBrowserDefaults[] = {
    {"Width", 350}, {"Height", 350}, {"XPos", -1}, {"YPos", -1}};

int32 windowsBrowserSetting(const char8* key)
{
    for (const auto& entry : kWindowsBrowserDefaults)
        if (std::string_view(entry.key) == key)
        {
            // Starts from the built-in default, which stands when there is no pool or the pool has
            // no value for the key. A key outside the table gives 0.
            int32 value = entry.value;
            if (FDefaultPool* pool = FDefaultPool::instance())
                pool->getInt(GWindowsBrowserWindow::kSettingsGroup, key, value);
            return value;
        }
    return 0;
}

void windowsBrowserEnterDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    for (const auto& entry : kWindowsBrowserDefaults)
    {
        int32 value = 0;
        // Only values not yet present are written, so a stored size and place survive the next
        // start.
        if (!pool->getInt(GWindowsBrowserWindow::kSettingsGroup, entry.key, value))
            pool->setInt(GWindowsBrowserWindow::kSettingsGroup, entry.key, entry.value);
    }
}

FPreInitializer gWindowsBrowserRecord(&windowsBrowserEnterDefaults, "GWindowsBrowser", 0);


// The windows menu's entry: the window where the application has windows of
// its own, else the dialog; a browser already open comes to the front.
void windowsBrowserOpenFromMenu()
{
    if (UController::instance().getApplicationKind() != 0)
    {
        if (UWindow* browser = UDesktop::findWindowForModel("GWindowsBrowserWindow", nullptr))
            browser->bringToFront();
        else
            GWindowsBrowserWindow::open();
    }
    else
        GWindowsBrowserDialog::run();
}

// The constant exists for its initializer: the comma expression installs the opener during static
// initialization and then yields true.
const bool windowsBrowserOpenerInstalled = (UWindowsMenu::setBrowserOpener(&windowsBrowserOpenFromMenu), true);

} // namespace

// ---------------------------------------------------------------------------
// GWindowsInformer

GWindowsInformer::GWindowsInformer() : GTreeInformer(nullptr, kInformerStyle)
{
    desktop = UDesktop::getDesktop();
    auto* windows = new GTree(windowsBrowserText(u"Windows"), desktop, 0);
    setTree(windows);
    windows->releaseRef(); // the informer keeps the only reference
    // The root is marked as a folder before the filling, which starts from it and asks
    // getSubObjects for the desktop's windows.
    if (GTreeEntry* root = windows->getRootEntry()) root->setFlags(GTreeEntry::kFolder, true);
    windows->fillAll();
    windows->setAllOpen(true);
    if (desktop) desktop->addDependent(this);
}

GWindowsInformer::~GWindowsInformer()
{
    // Without this the desktop would go on notifying an informer that is gone.
    if (desktop) desktop->removeDependent(this);
}

void GWindowsInformer::update(CmObject* sender, int32 message)
{
    if (sender && sender == desktop)
    {
        // The whole tree is built anew on any notice from the desktop, so selections do not
        // outlive such a change.
        rebuild();
        return;
    }
    GTreeInformer::update(sender, message);
}

void GWindowsInformer::rebuild()
{
    // Selection and focus refer to tree entries, so the viewers must let go of them before the
    // tree is cleared.
    for (int32 i = 0; i < countViewers(); ++i)
        if (GTreeViewerBase* viewer = getViewer(i))
        {
            viewer->selectAll(false);
            viewer->setFocusEntry(nullptr, false, false);
        }
    if (GTree* windows = getTree())
    {
        windows->clear();
        // The root outlives the clearing and would still count as filled; taking the flag away
        // makes fillAll ask for its windows again.
        if (GTreeEntry* root = windows->getRootEntry()) root->setFlags(GTreeEntry::kFilled, false);
        windows->fillAll();
        windows->setAllOpen(true);
    }
    for (int32 i = 0; i < countViewers(); ++i)
        if (GTreeViewerBase* viewer = getViewer(i))
        {
            // The number of rows may have changed, so each viewer needs its scroll range
            // recomputed as well as a redraw.
            viewer->updateScrollSize(true, true);
            viewer->invalidate();
        }
}

void GWindowsInformer::collectWindows(std::vector<UWindow*>& out)
{
    GTree* windows = getTree();
    if (!windows) return;
    GTreeIterator walk(windows, GTreeIterator::kChildren | GTreeIterator::kDeep);
    // The walk goes through all levels, and a window may appear both directly under the desktop
    // and under its parent. The search keeps the first occurrence only, so an action meets each
    // window once.
    while (GTreeEntry* entry = walk.next())
        if (UWindow* window = windowsBrowserWindowOf(entry->getDataObject()))
            if (std::find(out.begin(), out.end(), window) == out.end()) out.push_back(window);
}

const char16* GWindowsInformer::getTitle(CmObject* object)
{
    // The text belongs to the window and is not copied here.
    if (UWindow* window = windowsBrowserWindowOf(object)) return window->getTitle().text16();
    return nullptr;
}

int32 GWindowsInformer::getObjectIcon(CmObject*, bool, UBitmap*&)
{
    return -1;
}

bool GWindowsInformer::onCellClick(GTreeEntry* entry, const URect&, int32, GTreeViewerBase* viewer, int32 flags)
{
    // A double click: bit 0 set, bit 1 clear.
    if ((flags & 0x3) != 0x1 || !entry) return false;
    UWindow* window = windowsBrowserWindowOf(entry->getDataObject());
    if (!window) return false;
    window->bringToFront();
    // Bringing the other window to the front can take the focus away, so it is handed back to the
    // first viewer within the browser's own window.
    GTreeViewerBase* first = countViewers() > 0 ? getViewer(0) : viewer;
    if (first)
        if (UWindow* own = first->getWindow()) own->setFocus(first);
    return true;
}

bool GWindowsInformer::isFolder(CmObject* object, GTreeEntry*)
{
    // Every window counts as a folder, even one without children, so that the filling asks each of
    // them for child windows.
    return windowsBrowserWindowOf(object) != nullptr || (object && object == desktop);
}

bool GWindowsInformer::getSubObjects(CmObject* object, CmContainer& list, int32&)
{
    if (!object) return false;
    auto add = [&list](UWindow* window)
    {
        if (!window || window->isDisposed()) return;
        // Each window goes into the list with a reference of its own. Windows already disposed are
        // left out, so they do not reappear in a rebuilt tree.
        window->retain();
        list.add(window);
    };
    if (object == desktop)
    {
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            add(UDesktop::getWindow(i));
        return true;
    }
    if (UWindow* window = windowsBrowserWindowOf(object))
    {
        for (UWindow* child : window->getChildWindows())
            add(child);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// GWindowsBrowserView

int32 GWindowsBrowserView::buttonWidth()
{
    // One and a half times the minimum button width: 80 gives 120. The browser window also bases
    // its smallest width on this.
    return windowsBrowserScheme()->getMetric(2) * 3 / 2;
}

GWindowsBrowserView::GWindowsBrowserView(const URect& frame) : UView(frame)
{
    UScheme* scheme = windowsBrowserScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 h = scheme->getMetric(UScheme::kButtonHeight);
    const int32 w = buttonWidth();
    const int32 width = frame.getWidth();
    const int32 height = frame.getHeight();

    informer = new GWindowsInformer;
    // The tree takes what the column and one margin leave: a view 430 wide with a column of 120
    // and a margin of 10 gives it 300. It never starts narrower than the column.
    treeView = new GTreeView(Rect(0, 0, std::max(w, width - w - m), height), informer, kTreeStyle, 0, 0);
    treeView->setAttachment(kAttachAll);
    addView(treeView);

    // The order of the entries sets the number getMode returns, so it must agree with kSelected,
    // kCascaded and kAll. The null ends the list.
    const char16* modes[] = {windowsBrowserText(u"Selected"), windowsBrowserText(u"Cascaded"),
                             windowsBrowserText(u"All"), nullptr};
    modeValue = new UStringListValue(modes);

    const int32 left = width - w;
    int32 top = 0;
    auto place = [&](UView* control)
    {
        if (!control) return;
        control->setAttachment(kAttachTop | kAttachRight);
        addView(control);
        // The next control starts below the real bottom of this one, so a control taller than the
        // button height pushes the rest down. A control that could not be made leaves no gap.
        top = control->getFrameRect().bottom + m;
    };
    auto button = [&](const char16* title, int32 tag)
    {
        auto* value = new UValue;
        value->setImmediateNotify(true);
        // The view itself receives the value's changes, and the tag is what update uses to tell
        // the buttons apart.
        value->setFormatter(this, tag, false);
        UView* control = scheme->createControl(UScheme::kTextButton, URect(left, top, left + w, top + h),
                                               windowsBrowserText(title), 1, value);
        // The control keeps the value from here on; the creating reference would otherwise never
        // be given back.
        value->releaseRef();
        place(control);
    };
    button(u"OK", UModalDialog::kOkTag);
    modeValue->setImmediateNotify(true);
    // The menu and its title share the column: the field gives the title the
    // room it needs instead of growing past the view's edge.
    const char16* modeTitle = windowsBrowserText(u"Mode");
    auto* mode =
        new UOptionMenu(URect(left, top, left + w, top + h), modeValue, UOptionMenu::kNoSizeToFit, modeTitle);
    const int32 titleWidth = UFont(scheme->getFont(1)).getStringWidth(modeTitle);
    // With a column of 120 and a title of 35 the field gets 65. A title of 100 or more leaves 0
    // and not a negative width.
    mode->setFieldWidth(std::max(0, w - titleWidth - kWindowsBrowserTitleRoom));
    place(mode);
    GApplication* application = GApplication::current();
    // The Activate button is left out when the application runs inside a host object.
    if (!application || !application->getHostObject()) button(u"Activate", kActivateTag);
    button(u"Minimize", kMinimizeTag);
    button(u"Restore", kRestoreTag);
    button(u"Close Windows", kCloseWindowsTag);
    if (UController::hasHelp())
        if (UView* help = scheme->createControl(UScheme::kHelpButton, URect(left, height - h, left + w, height),
                                                u"window/windows", 0, nullptr))
        {
            help->setAttachment(kAttachBottom | kAttachRight);
            addView(help);
        }
    setAttachment(kAttachAll);
}

GWindowsBrowserView::~GWindowsBrowserView()
{
    // These are the references from the constructor; the mode value and the informer were kept for
    // getMode and act.
    if (modeValue) modeValue->releaseRef();
    if (informer) informer->releaseRef();
}

int32 GWindowsBrowserView::getMode() const
{
    return modeValue ? modeValue->getValue() : kSelected;
}

void GWindowsBrowserView::setMode(int32 mode)
{
    if (modeValue) modeValue->setValue(mode);
}

// Adds the selected windows in the selection's order and takes no references, so a caller that may
// close windows must hold them itself. Selected entries that are not windows are skipped.
void GWindowsBrowserView::collectSelected(std::vector<UWindow*>& out)
{
    GTreeViewer* viewer = treeView ? treeView->getTreeViewer() : nullptr;
    GTreeSelection* selection = viewer ? viewer->getTreeSelection() : nullptr;
    if (!selection) return;
    CmIterator* walk = selection->newEntryIterator();
    while (CmObject* element = walk->next())
        if (UWindow* window = windowsBrowserWindowOf(static_cast<GTreeEntry*>(element)->getDataObject()))
            out.push_back(window);
    // The iterator was made for this call and belongs to the caller.
    delete walk;
}

void GWindowsBrowserView::update(CmObject* sender, int32 message)
{
    // The mode value is excluded because choosing a mode only changes what the next button press
    // works on.
    if (message == 1 && sender && sender->isA("UValue") && sender != modeValue)
    {
        auto* value = static_cast<UValue*>(sender);
        const int32 tag = value->getTag();
        if (tag == UModalDialog::kOkTag || tag == UModalDialog::kCancelTag)
        {
            // The enclosing window decides what OK means: the dialog activates the selection and
            // closes, the document window only closes.
            if (UWindow* window = getWindow()) window->update(sender, 1);
            return;
        }
        act(tag, value->getValue());
        return;
    }
    UView::update(sender, message);
}

void GWindowsBrowserView::act(int32 tag, int32 value)
{
    // This tag changes the setting for good, whereas the actions below change it only while they
    // run.
    if (tag == kCascadeTag)
    {
        UWindow::setChildrenFollow(value != 0);
        return;
    }
    // Unknown tags leave before the shared setting is touched.
    if (tag != kMinimizeTag && tag != kRestoreTag && tag != kCloseWindowsTag && tag != kActivateTag) return;
    const bool cascade = UWindow::isChildrenFollow();
    // Child windows follow their parent only in cascaded mode. The earlier setting is put back on
    // the last line, so no path in between may return early.
    UWindow::setChildrenFollow(getMode() == kCascaded);
    std::vector<UWindow*> windows;
    if (tag == kCloseWindowsTag)
    {
        // Takes only the desktop's own list here, while minimizing and restoring walk the whole
        // tree.
        if (getMode() == kAll)
            for (int32 i = 0; i < UDesktop::countWindows(); ++i)
                windows.push_back(UDesktop::getWindow(i));
        else
            collectSelected(windows);
        // Each close rebuilds the tree: the windows are taken first and held;
        // the browser's own window goes last, after this action.
        WindowsBrowserHold hold(windows);
        UWindow* own = getWindow();
        const bool closing = UWindow::isCloseOverride();
        // The override is in force just for this loop, and the value found before is restored, so
        // a surrounding caller's setting survives.
        UWindow::setCloseOverride(true);
        bool closeOwn = false;
        for (UWindow* window : windows)
        {
            if (window == own)
                closeOwn = true;
            else if (!window->isDisposed())
                window->close();
        }
        UWindow::setCloseOverride(closing);
        if (closeOwn) UWindow::deferClose(own);
    }
    else if (tag == kActivateTag)
    {
        // Works on the selection whatever the mode is, and only the first window selected comes to
        // the front.
        collectSelected(windows);
        if (!windows.empty()) windows.front()->bringToFront();
    }
    else
    {
        if (getMode() == kAll)
            informer->collectWindows(windows);
        else
            collectSelected(windows);
        WindowsBrowserHold hold(windows);
        // Only minimizing two or more windows takes them out of the dock first; a single window,
        // or any restoring, skips that step.
        const bool several = tag == kMinimizeTag && windows.size() >= 2;
        for (UWindow* window : windows)
        {
            if (several) window->takeOutOfDock();
            // One call serves both buttons: true minimizes and false restores.
            window->collapse(tag == kMinimizeTag);
        }
    }
    UWindow::setChildrenFollow(cascade);
}

// ---------------------------------------------------------------------------
// GWindowsBrowserDialog

GWindowsBrowserDialog::GWindowsBrowserDialog()
    : UModalDialog(Rect(0, 0, 450, 350), kDialogStyle, windowsBrowserText(u"Windows"))
{
    const int32 m = windowsBrowserScheme()->getMetric(UScheme::kMargin);
    view = new GWindowsBrowserView(URect(m, m, getWidth() - m, getHeight() - m));
    addView(view);
}

void GWindowsBrowserDialog::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("UValue"))
    {
        const int32 tag = static_cast<UValue*>(sender)->getTag();
        if (tag == kOkTag)
        {
            // The selection is read before the dialog closes, because it lives in the dialog's
            // tree view.
            std::vector<UWindow*> selected;
            view->collectSelected(selected);
            if (!selected.empty())
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(selected.front(), new FMessage("Activate"), false);
            setModalAnswer(kOkTag);
            close();
            return;
        }
        if (tag == kCancelTag)
        {
            // Unlike OK, this sets no modal answer.
            close();
            return;
        }
    }
    UModalDialog::update(sender, message);
}

void GWindowsBrowserDialog::run()
{
    // The creating reference keeps the dialog alive through the modal run and is released
    // afterwards.
    auto* dialog = new GWindowsBrowserDialog;
    dialog->runModal();
    dialog->releaseRef();
}

// ---------------------------------------------------------------------------
// GWindowsBrowserWindow

GWindowsBrowserWindow::GWindowsBrowserWindow()
    : UDocWindow(URect(0, 0, 350, 350), kWindowStyle, windowsBrowserText(u"Windows"))
{
    const int32 x = windowsBrowserSetting("XPos");
    if (x == -1)
    {
        // The size is set before centering, which works out the place from the frame.
        setSize(Point(350, 350));
        URect placed = getFrameRect();
        UDesktop::centerOnMainScreen(placed);
        setPosition(Point(placed.left, placed.top));
    }
    else
    {
        setPosition(Point(x, windowsBrowserSetting("YPos")));
        setSize(Point(windowsBrowserSetting("Width"), windowsBrowserSetting("Height")));
    }
    UScheme* scheme = windowsBrowserScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 h = scheme->getMetric(UScheme::kButtonHeight);
    // The view is laid out from the window's current size, so the stored size has to be applied
    // before this line.
    view = new GWindowsBrowserView(URect(m, m, getWidth() - m, getHeight() - m));
    addView(view);
    const int32 w = GWindowsBrowserView::buttonWidth();
    // The least height fits the six stacked controls from OK to Close Windows with margins around
    // them: with a margin of 10 and buttons 20 high it is 190. A column of 120 makes the least
    // width 240.
    setSizeLimits(URect(2 * w, 7 * m + 6 * h, 1000, 1000));
}

GWindowsBrowserWindow::~GWindowsBrowserWindow()
{
    // Done here so that every way of closing stores the placement, while the window can still
    // report its position and size.
    storePlacement();
}

void GWindowsBrowserWindow::storePlacement()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    UPoint where;
    getPosition(where);
    pool->setInt(kSettingsGroup, "Width", getWidth());
    pool->setInt(kSettingsGroup, "Height", getHeight());
    pool->setInt(kSettingsGroup, "XPos", where.x);
    pool->setInt(kSettingsGroup, "YPos", where.y);
}

void GWindowsBrowserWindow::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("UValue"))
    {
        const int32 tag = static_cast<UValue*>(sender)->getTag();
        if (tag == UModalDialog::kOkTag || tag == UModalDialog::kCancelTag)
        {
            // The call comes from a button inside this window, so closing is put off until that
            // button's notice has returned.
            UWindow::deferClose(this);
            return;
        }
    }
    UDocWindow::update(sender, message);
}

GWindowsBrowserWindow* GWindowsBrowserWindow::open()
{
    auto* window = new GWindowsBrowserWindow;
    // The window is placed in the document plane and entered in the desktop's list before it is
    // shown.
    UDocWindow::openInDocumentPlane(window);
    UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
    window->show();
    return window;
}
