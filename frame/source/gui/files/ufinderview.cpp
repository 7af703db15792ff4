/*
 * Builds the search pane of a finder and carries a search from a button press to its end. The
 * buttons and the filter choice each hold a value whose tag tells update() what changed. A search
 * is bracketed by beginSearch() and endSearch(): unthreaded, all of it happens inside the press;
 * threaded, a UFinderThread does the middle part and its posted message leads to endSearch()
 * through notify(). The filter index stored by beginSearch() ties these steps to one filter,
 * whatever the choice shows meanwhile.
 */
#include "gui/files/ufinderview.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/files/cmobjectfilter.h"
#include "gui/files/ufinder.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/uframe.h"

#include <algorithm>
#include <thread>

namespace
{

const UTranslatedString finderViewStart(u"Start");
const UTranslatedString finderViewStop(u"Stop");

constexpr int32 kFinderChoiceStyle = 0x10001;
constexpr int32 kFinderFrameKind = 2;
constexpr int32 kFinderRowHeight = 16;
constexpr int32 kFinderSeparatorHeight = 2;

int32 finderMetric(int32 index, int32 fallback)
{
    UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getMetric(index) : fallback;
}

// Flags 0 with columns give 0xE0001A: the fixed bits make 0xA00012, bit 22 adds 0x400000 and bit 3
// adds 8. kNoBit22 works in reverse: setting it leaves a bit out.
uint32 finderMatrixStyle(int32 flags, bool hasColumns)
{
    uint32 style = (1u << 1) | (1u << 4) | (1u << 21) | (1u << 23);
    if (flags & UFinderView::kMatrixBit28) style |= 1u << 28;
    if (flags & UFinderView::kDragResults) style |= 1u << 25;
    if (!(flags & UFinderView::kNoBit22)) style |= 1u << 22;
    if (hasColumns) style |= 1u << 3;
    return style;
}

} // namespace

UFinderView::UFinderView(const URect& rect, UFinder* finder, int32 flags)
    : UView(rect), finder(finder), finderFlags(flags)
{
    setAttachment(kAttachAll);
    finder->retain();
    finder->setView(this);

    const int32 m0 = finderMetric(UScheme::kMargin, 8);
    const int32 m1 = finderMetric(UScheme::kButtonHeight, 20);
    const int32 m2 = finderMetric(2, 80);
    const int32 m3 = finderMetric(UScheme::kDataFieldHeight, 16);
    margin = m0;
    const int32 filterCount = finder->countFilters();

    // With fewer than two filters choiceValue stays null, and getChosenIndex() then answers 0.
    if (filterCount >= 2) choiceValue = new UStringListValue;
    int32 widest = 0, tallest = 0;
    for (int32 i = 0; i < filterCount; ++i)
    {
        CmObjectFilter* filter = finder->getFilter(i);
        UView* view = filter->createView();
        // A null view is added too, so that a position in the list stays equal to the filter's
        // index.
        filterViews.add(view);
        if (view)
        {
            URect frame = view->getFrameRect();
            widest = std::max(widest, frame.getWidth());
            tallest = std::max(tallest, frame.getHeight());
            frame.offset(m0 - frame.left, m0 - frame.top);
            view->setFrameRect(frame, false);
            view->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
        }
        if (choiceValue) choiceValue->appendString(filter->getName());
    }

    // The right column's bottom, and the growth the largest filter view asks.
    URect inner;
    getLocalRect(inner);
    inner.inset(m0);
    // With the fallback metrics the column takes 20 + 8 + 20 = 48 units, or 72 with a choice above
    // the buttons. In a view 350 wide the filter area gets 334 - 80 - 8 = 246; a filter view 300
    // wide needs 316 with its margins, so growX is 70.
    const int32 columnBottom = inner.top + (choiceValue ? m3 + m0 : 0) + m1 + m0 + m1;
    URect area(inner.left, inner.top, inner.right - m2 - m0, columnBottom);
    const int32 growX = std::max(0, widest + 2 * m0 - area.getWidth());
    const int32 growY = std::max(0, tallest + 2 * m0 - area.getHeight());
    if (growX > 0 || growY > 0)
    {
        // The view grows while it has no subviews, so no attachment shifts anything. The local
        // rectangle must be read again, because the right column is placed from its new right
        // edge.
        URect frame = getFrameRect();
        frame.right += growX;
        frame.bottom += growY;
        setFrameRect(frame, false);
        getLocalRect(inner);
        inner.inset(m0);
        area.right += growX;
        area.bottom += growY;
    }

    // The right column.
    int32 y = inner.top;
    const int32 columnLeft = inner.right - m2;
    if (choiceValue)
    {
        choiceValue->setController(this, kChoiceTag, false);
        filterChoice =
            new UOptionMenu(URect(columnLeft, y, inner.right, y + m3), choiceValue, kFinderChoiceStyle, u"");
        filterChoice->setAttachment(kAttachRight | kAttachTop);
        addView(filterChoice);
        y += m3 + m0;
    }
    startValue = new UValue;
    startValue->setController(this, kStartTag, false);
    startButton =
        new UTextButton(URect(columnLeft, y, inner.right, y + m1), 1, startValue, finderViewStart.getText());
    startButton->setAttachment(kAttachRight | kAttachTop);
    addView(startButton);
    y += m1 + m0;
    stopValue = new UValue;
    stopValue->setController(this, kStopTag, false);
    stopButton =
        new UTextButton(URect(columnLeft, y, inner.right, y + m1), 1, stopValue, finderViewStop.getText());
    stopButton->setAttachment(kAttachRight | kAttachTop);
    enableControl(stopButton, false);
    addView(stopButton);

    filterFrame = new UFrame(area, kFinderFrameKind, nullptr);
    filterFrame->setAttachment(kAttachLeft | kAttachTop | kAttachRight);
    addView(filterFrame);
    // Only the first filter's view enters the frame now. The others stay without a parent in
    // filterViews until chooseFilter() shows them.
    if (UView** first = filterViews.at(0); first && *first) filterFrame->addView(*first);

    // The results.
    const int32 resultsBottom = inner.bottom - ((flags & kLocationLine) ? m3 : 0);
    // Without a definition there is no matrix: updateList() then does nothing, and the columns are
    // released here because no matrix receives them.
    UMatrixDef* definition = finder->createMatrixDef();
    UColumnList* columns = finder->createColumns();
    if (definition)
    {
        matrix = new UMatrixView(URect(inner.left, area.bottom + m0, inner.right, resultsBottom),
                                 finderMatrixStyle(flags, columns != nullptr), definition, columns, -1, 0);
        matrix->setRowHeight(kFinderRowHeight);
        matrix->setAttachment(kAttachAll);
        addView(matrix);
    }
    else if (columns)
        columns->release();

    if (flags & kLocationLine)
    {
        // The line reaches into the bottom margin. In a view 250 high with the fallback metrics,
        // inner.bottom is 242: the matrix ends at 226, the separator covers 232 to 234 and the
        // label 234 to 250.
        const int32 top = inner.bottom - m3 + m0;
        locationLabel = new ULabel(URect(inner.left, top, inner.right, top + m3), u"", ULabel::kAlignLeft);
        locationLabel->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
        addView(locationLabel);
        auto* separator =
            new USeparator(Veltraxon::Rect(inner.left, top - kFinderSeparatorHeight, inner.right, top));
        separator->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
        addView(separator);
    }

    if (flags & kStartAtOnce)
        if (FMessenger* messenger = FMessenger::instance())
        {
            // Posted rather than pressed here, so that the search starts from notify() and not
            // inside the constructor, before the caller has placed the view.
            messenger->postMessage(this, new FMessage(kStartMessage), true);
            messenger->deferDelivery();
        }
}

UFinderView::~UFinderView()
{
    // A start, update or finish message still waiting would otherwise be addressed to a destroyed
    // view.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    for (UValue* value : {startValue, stopValue, static_cast<UValue*>(choiceValue)})
        if (value)
        {
            // Cut off first: a value that someone else still holds must not report to this view
            // any more.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
    // The filter views outside the frame are this view's.
    UView* shown = filterFrame ? filterFrame->getFirstSubView() : nullptr;
    // The shown view is left to the frame; releasing it here as well would drop a reference that
    // is not this list's.
    for (int32 i = 0; i < filterViews.count(); ++i)
        if (UView** entry = filterViews.at(i); entry && *entry && *entry != shown) (*entry)->release();
    for (int32 i = 0; i < finder->countFilters(); ++i)
    {
        // The finder and its filters can outlive this view, so a file name filter has to drop its
        // pointer to the settings view. This needs the finder, hence its release comes last.
        CmObjectFilter* filter = finder->getFilter(i);
        if (filter->isA("CmFileNameFilter")) static_cast<CmFileNameFilter*>(filter)->forgetView();
    }
    finder->setView(nullptr);
    finder->release();
}

UView* UFinderView::getFilterView(int32 index) const
{
    UView** entry = index >= 0 ? filterViews.at(index) : nullptr;
    return entry ? *entry : nullptr;
}

int32 UFinderView::getChosenIndex() const
{
    return choiceValue ? choiceValue->getValue() : 0;
}

CmObjectFilter* UFinderView::getChosenFilter() const
{
    // The range check also covers a finder without filters: the index is 0, the count is 0, and
    // the answer is null.
    const int32 index = getChosenIndex();
    return index >= 0 && index < finder->countFilters() ? finder->getFilter(index) : nullptr;
}

void UFinderView::updateList()
{
    if (matrix) matrix->setRowCount(finder->countResults());
}

void UFinderView::setSearching(bool state)
{
    // Atomic bit operations, because both the search thread and the GUI thread change the flag;
    // other bits of viewFlags stay as they are.
    if (state)
        viewFlags.fetch_or(kSearching);
    else
        viewFlags.fetch_and(static_cast<uint16>(~kSearching));
}

void UFinderView::press(UTextButton* button)
{
    if (button && button->getValue()) button->getValue()->editValue(1);
}

void UFinderView::enableControl(UView* control, bool enable)
{
    if (!control) return;
    // The value is switched before the control, so the two agree once the control itself changes.
    if (control->isA("UControl"))
        if (UValue* value = static_cast<UControl*>(control)->getValue()) value->setEnabled(enable);
    control->setEnabled(enable);
}

void UFinderView::serveEvents(bool wait)
{
    if (UPlatformController* platform = UPlatformController::get())
    {
        if (wait)
            platform->processEvents();
        else
            platform->flushEvents();
        return;
    }
    // No platform controller: one idle pass does the work, and the yield keeps a caller that loops
    // on this, such as UFinderDialog::stopSearch(), from starving the search thread.
    UController::instance().idle();
    if (wait) std::this_thread::yield();
}

void UFinderView::chooseFilter(int32 index)
{
    if (!filterFrame) return;
    // The removed view is not released: filterViews still lists it, so it can be shown again
    // later. A filter without a view leaves the frame empty.
    if (UView* shown = filterFrame->getFirstSubView()) filterFrame->removeView(shown);
    UView* view = getFilterView(index);
    if (!view) return;
    URect frame;
    filterFrame->getLocalRect(frame);
    frame.inset(margin);
    view->setFrameRect(frame, false);
    filterFrame->addView(view);
}

void UFinderView::beginSearch()
{
    const int32 index = getChosenIndex();
    CmObjectFilter* filter = getChosenFilter();
    if (!filter) return;
    // Stored before any searching starts. If the user picks filter 1 while filter 0 is searching,
    // findChosen() and endSearch() still work on filter 0.
    searchFilter.store(index);
    // The disabled Start button is also the sign of a running search: update() ignores presses by
    // it, and the window and dialog refuse to close.
    enableControl(startButton, false);
    enableControl(stopButton, true);
    filter->prepare(getFilterView(index), false);
}

void UFinderView::endSearch()
{
    // Takes the stored index, not the current choice, so that the filter prepared at the beginning
    // is the one that gets the closing call.
    const int32 index = searchFilter.load();
    CmObjectFilter* filter =
        index >= 0 && index < finder->countFilters() ? finder->getFilter(index) : nullptr;
    if (!filter) return;
    filter->prepare(getFilterView(index), true);
    enableControl(startButton, true);
    enableControl(stopButton, false);
}

void UFinderView::findChosen()
{
    const int32 index = searchFilter.load();
    if (index >= 0 && index < finder->countFilters()) finder->find(finder->getFilter(index));
}

void UFinderView::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue"))
    {
        UView::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    switch (value->getTag())
    {
    case kStartTag:
        // A button reports its press; a value set back to 0 is no press.
        if (value->getValue() == 0 || !startButton->isEnabled()) return;
        if (!finder->isThreaded())
        {
            if (!getChosenFilter()) return;
            // The search serves events while it runs, and one of them may drop the last outside
            // reference; this one keeps the view alive until endSearch() has returned.
            retain();
            beginSearch();
            findChosen();
            endSearch();
            releaseRef();
        }
        else if (!isSearchRunning())
        {
            if (!getChosenFilter()) return;
            beginSearch();
            // Set before the thread starts, so that isSearchRunning() is already true when this
            // press returns.
            setSearching(true);
            (new UFinderThread(this))->start();
        }
        return;
    case kStopTag:
        // Only asks the finder to stop. The buttons change back later, in endSearch().
        if (value->getValue() != 0) finder->requestStop();
        return;
    case kChoiceTag:
        chooseFilter(value->getValue());
        return;
    default:
        UView::update(sender, message);
    }
}

bool UFinderView::notify(FMessage& message)
{
    if (message.isMessage(kStartMessage))
    {
        press(startButton);
        return true;
    }
    if (message.isMessage(kUpdateListMessage))
    {
        updateList();
        return true;
    }
    if (message.isMessage(kFindFinishedMessage))
    {
        // Runs on the message's arrival, so the controls are not touched from the search thread.
        // When the running flag falls, Start is enabled again, and a dialog waiting on the flag
        // can close.
        endSearch();
        setSearching(false);
        updateList();
        return false;
    }
    return UView::notify(message);
}

int32 UFinderThread::run()
{
    // Must come before the post: set afterwards, it could undo the clearing in notify(). Posting
    // is the thread's last use of the view, which may be gone soon after.
    view->setSearching(true);
    view->findChosen();
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(view, new FMessage(UFinderView::kFindFinishedMessage), false);
    // Nobody joins this thread, so it detaches before deleting itself; no member may be used after
    // the delete.
    detach();
    delete this;
    return 0;
}
