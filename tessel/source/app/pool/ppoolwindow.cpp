/*
 * Shows a pool's media tree beside a column of action buttons and keeps both in step with the
 * pool. Each button works on a UValue that reports to PPoolWindow::update, where the value's place
 * in `actions` selects the action's name. Questions and runs alike reach the pool as messages
 * through poolWindowAsk. Changes that reach the informer lead back to the window, which asks again
 * which actions are possible. The window holds references to the pool, the informer and the values
 * until its destructor gives them back.
 */
#include "app/pool/ppoolwindow.h"

#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/actions/gaction.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace
{

const UTranslatedString kPoolWindowTitle(u"Pool");
const UTranslatedString kPoolWindowMedia(u"Media");
const UTranslatedString kPoolWindowUsed(u"Used");
const UTranslatedString kPoolWindowStatus(u"Status");
const UTranslatedString kPoolWindowPath(u"Path");
const UTranslatedString kPoolWindowOnline(u"Online");
const UTranslatedString kPoolWindowMissing(u"Missing");
const UTranslatedString kPoolWindowRecorded(u"Recorded");

// The buttons' actions of the category "Media", with their titles.
constexpr const char8* kPoolWindowActions[] = {"Import Medium",    "Remove Unused Media", "Empty Trash",
                                               "Check Files",      "Convert Files",       "Prepare Archive",
                                               "Import into Pool", "Export Pool",         "Save Pool"};
const UTranslatedString kPoolWindowActionTitles[] = {
    UTranslatedString(u"Import Medium..."), UTranslatedString(u"Remove Unused Media"),
    UTranslatedString(u"Empty Trash"),      UTranslatedString(u"Check Files"),
    UTranslatedString(u"Convert Files..."), UTranslatedString(u"Prepare Archive"),
    UTranslatedString(u"Import Pool..."),   UTranslatedString(u"Export Pool..."),
    UTranslatedString(u"Save Pool..."),
};
// Names and titles are paired by index alone: "Import into Pool" is shown as "Import Pool...". The
// assertion catches a missing entry but not a differing order, so both lists must be edited
// together.
static_assert(std::size(kPoolWindowActions) == std::size(kPoolWindowActionTitles));

constexpr int32 kPoolWindowWidth = 760;
constexpr int32 kPoolWindowHeight = 420;
constexpr int32 kPoolWindowButtonWidth = 150;

// Taking the dialogs' scheme first gives the window their margins and button height; the default
// scheme stands in when there is none.
UScheme* poolWindowScheme()
{
    UScheme* scheme = UModalDialog::getScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// The pool's answer to the action: 1 done or enabled, -1 refused or
// disabled, 0 not its action.
int32 poolWindowAsk(PPool& pool, const char8* name, bool asking)
{
    // One flag picks the message's name and is also passed on to the pool, so a question cannot be
    // mistaken for a run.
    FMessage message(asking ? "CanInterpret" : "Interpret");
    message.setObject("Action", new GAction("Media", name), 1);
    return pool.interpretMediaCommand(message, asking);
}

} // namespace

// ---------------------------------------------------------------------------
// PPoolInformer

PPoolInformer::PPoolInformer(PPool* shown)
    : GTreeInformer(shown ? shown->getMediaTree() : nullptr, 0), pool(shown)
{
}

const char16* PPoolInformer::getTitle(CmObject* object)
{
    if (auto* medium = dynamic_cast<PMediaDescriptor*>(object)) return medium->getName().text16();
    return GTreeInformer::getTitle(object);
}

// The order of the calls fixes the indices that cellText and drawCell go by: Media is 0, Used 1,
// Status 2 and Path 3. A nonzero flag adds no columns.
bool PPoolInformer::setupColumns(CmObject*, UColumnList& list, int32 flag)
{
    if (flag != 0) return false;
    list.addColumn(260, kPoolWindowMedia.getText(), 80);
    list.addColumn(50, kPoolWindowUsed.getText(), 30);
    list.addColumn(80, kPoolWindowStatus.getText(), 40);
    list.addColumn(320, kPoolWindowPath.getText(), 60);
    return true;
}

std::u16string PPoolInformer::cellText(CmObject* object, int32 column)
{
    // The cast also answers null for a null object, so folders and entries without data both give
    // empty text.
    auto* medium = dynamic_cast<PMediaDescriptor*>(object);
    if (!medium) return u"";
    switch (column)
    {
    case kUsedColumn:
    {
        const std::string count = std::to_string(medium->countPlacedUsers());
        // Decimal digits are ASCII, so widening each char gives valid UTF-16: 12 becomes u"12".
        return std::u16string(count.begin(), count.end());
    }
    case kStatusColumn:
        // The order of the tests ranks the states: a recorded medium whose file is not available
        // shows as missing, not as recorded.
        if (!medium->isAvailableForDisplay()) return kPoolWindowMissing.getText();
        if (medium->isRecorded() || (medium->getMediaFlags() & PMediaDescriptor::kMediaRecorded))
            return kPoolWindowRecorded.getText();
        return kPoolWindowOnline.getText();
    case kPathColumn:
    {
        FPath* path = medium->getPath(0);
        Veltraxon::String text;
        if (!path || !path->getFullPath(text)) return u"";
        // text16() is read only after the conversion to wide characters, and its null is replaced
        // because a u16string cannot be built from a null pointer.
        text.toWideString();
        return text.text16() ? text.text16() : u"";
    }
    default:
        return u"";
    }
}

bool PPoolInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra)
{
    // Column 0 holds the tree's own entry and is left to the base class, as is any index past the
    // path column.
    if (!entry || column < kUsedColumn || column > kPathColumn)
        return GTreeInformer::drawCell(entry, port, rect, column, extra);
    const std::u16string text = cellText(entry->getDataObject(), column);
    // An empty text still counts as a drawn cell, so folders stay blank in these columns.
    if (!text.empty()) port.drawString(text.c_str(), rect, UDrawPort::kAlignLeft, 0);
    return true;
}

void PPoolInformer::update(CmObject* sender, int32 message)
{
    GTreeInformer::update(sender, message);
    // The window is looked up through the pool each time instead of being stored. While none can
    // be found, as during the window's construction, the cast gives null and only the tree is
    // updated.
    if (auto* window = dynamic_cast<PPoolWindow*>(pool ? pool->findPoolWindow() : nullptr))
        window->refreshActions();
}

// ---------------------------------------------------------------------------
// PPoolWindow

PPoolWindow::PPoolWindow(PPool* shown)
    : UDocWindow(URect(80, 80, 80 + kPoolWindowWidth, 80 + kPoolWindowHeight), kStyle,
                 kPoolWindowTitle.getText()),
      pool(shown)
{
    if (pool) pool->retain();
    // The model is what closeFor searches by, so without it the window would not be found again
    // for its pool.
    setModel(pool);
    UScheme* scheme = poolWindowScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 h = scheme->getMetric(UScheme::kButtonHeight);
    const int32 width = getWidth();
    const int32 height = getHeight();
    // With a width of 760 and a margin of 10, `left` is 600: the tree spans 10 to 590 and the
    // buttons 600 to 750.
    const int32 left = width - m - kPoolWindowButtonWidth;

    informer = new PPoolInformer(pool);
    treeView = new GTreeView(URect(m, m, left - m, height - m), informer,
                             GTreeViewerBase::kHideRoot | GTreeViewerBase::kColumnHeader |
                                 GTreeViewerBase::kAllOpen | GTreeViewerBase::kMultiSelect,
                             UScrollView::kAutoVerticalBar | UScrollView::kAutoHorizontalBar, 0);
    treeView->setSteps(GTreeViewer::getRowHeight(), GTreeViewer::getRowHeight());
    treeView->setAttachment(UView::kAttachAll);
    addView(treeView);

    int32 top = m;
    for (size_t i = 0; i < std::size(kPoolWindowActions); ++i)
    {
        auto* value = new UValue;
        value->setImmediateNotify(true);
        // Makes this window the receiver of the value's changes. The tags run from 1000 to 1008,
        // one for each action.
        value->setFormatter(this, kFirstActionTag + static_cast<int32>(i), false);
        if (UView* button = scheme->createControl(UScheme::kTextButton,
                                                  URect(left, top, left + kPoolWindowButtonWidth, top + h),
                                                  kPoolWindowActionTitles[i].getText(), 1, value))
        {
            button->setAttachment(UView::kAttachTop | UView::kAttachRight);
            addView(button);
        }
        // The value is kept even when the scheme made no control, so that index i in `actions`
        // still means action i in the list of names.
        actions.push_back(value);
        top += h + m;
    }
    refreshActions();
}

PPoolWindow::~PPoolWindow()
{
    for (UValue* value : actions)
    {
        // A control may still hold the value after this release, so its pointer to the dying
        // window is cleared first.
        value->setFormatter(nullptr, value->getTag(), false);
        value->releaseRef();
    }
    // The tree forgets the window's informer, so the pool's selection
    // queries answer as without a window.
    if (informer)
    {
        informer->setTree(nullptr);
        informer->releaseRef();
    }
    // The pool goes last, because the informer keeps only a plain pointer to it.
    if (pool) pool->releaseRef();
}

const char8* const* PPoolWindow::getActionNames(int32& count)
{
    count = static_cast<int32>(std::size(kPoolWindowActions));
    return kPoolWindowActions;
}

void PPoolWindow::refreshActions()
{
    // Only the answer 1 enables a button. A refusal (-1), an unknown action (0) and a missing pool
    // all disable it.
    for (size_t i = 0; i < actions.size(); ++i)
        actions[i]->setEnabled(pool && poolWindowAsk(*pool, kPoolWindowActions[i], true) == 1);
}

void PPoolWindow::update(CmObject* sender, int32 message)
{
    // Senders other than the button values, such as the model, are the base class's concern.
    auto found = std::find(actions.begin(), actions.end(), sender);
    if (found == actions.end())
    {
        UDocWindow::update(sender, message);
        return;
    }
    // A button reports its press and its release: the press runs it.
    UValue* value = *found;
    if (message != 1 || value->getValue() == 0 || !pool) return;
    const char8* name = kPoolWindowActions[found - actions.begin()];
    // The action may close this window or let go of the pool. The window's extra reference keeps
    // the members valid for refreshActions, and the local pointer allows the pool to be released
    // after the window, when `pool` may no longer be read.
    PPool* held = pool;
    held->retain();
    retain();
    // The pool is asked again right before the run, since the button's state dates from the last
    // refresh.
    if (poolWindowAsk(*held, name, true) == 1) poolWindowAsk(*held, name, false);
    refreshActions();
    releaseRef();
    held->releaseRef();
}

PPoolWindow* PPoolWindow::open(PPool* pool)
{
    if (!pool) return nullptr;
    // One pool has one window: a second call raises the window that is open instead of making
    // another.
    if (auto* shown = dynamic_cast<PPoolWindow*>(pool->findPoolWindow()))
    {
        shown->bringToFront();
        return shown;
    }
    auto* window = new PPoolWindow(pool);
    // The desktop holds it from here on; closing it lets it go.
    window->attachToDesktop();
    window->releaseRef();
    window->show();
    // "Import Medium" asks for the window, which the desktop knows from here.
    window->refreshActions();
    return window;
}

void PPoolWindow::closeFor(PPool* pool)
{
    // The class name is given as text and must match the window's class. Closing is deferred, so
    // the window may outlast this call, and its own reference keeps the pool alive until then.
    if (UWindow* window = pool ? UDesktop::findWindowForModel("PPoolWindow", pool) : nullptr)
        UWindow::deferClose(window);
}
