/*
 * Runs a search as one loop that pulls candidates, filters them and stores the accepted ones, and
 * draws the stored list as matrix rows. Each change to the results goes through resultsChanged,
 * which calls the view directly when unthreaded and posts a message when threaded. Location text
 * takes the same two routes, with notify as the receiving end of the posted one. The results lock
 * ties search and drawing together: a row walk takes it in beginDraw and gives it back in endDraw,
 * so those calls must be paired.
 */
#include "gui/files/ufinder.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/files/cmobjectfilter.h"
#include "gui/files/ufinderview.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/udragpack.h"

#include <memory>

using Veltraxon::String;

namespace
{

const UTranslatedString finderFilesFound(u"%d file(s) found");

constexpr const char* kFinderLocationMessage = "MsgSetSearchLocation";
constexpr const char* kFinderLocationKey = "Loc";

bool finderDefaultDragTest()
{
    return UCarbonEventHandler::waitForDrag();
}

UFinderDef::DragTest finderDragTest = &finderDefaultDragTest;

} // namespace

// ----- UFinder -----

UFinder::UFinder()
{
    results.ownership = 1;
    filters.ownership = 1;
}

UFinder::~UFinder()
{
    // Queued messages go first, so that a location text still waiting is not delivered to a finder
    // that is being destroyed. The guard below ends with this body, before the lock member itself
    // is destroyed.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    FGuard guard(resultsLock);
    results.removeAll();
    filters.removeAll();
}

void UFinder::setThreaded(bool state)
{
    // Atomic bit operations change this bit alone, so a stop requested from another thread at the
    // same moment is not lost.
    if (state)
        flags.fetch_or(kThreaded);
    else
        flags.fetch_and(~kThreaded);
}

void UFinder::addFilter(CmObjectFilter* filter)
{
    if (filter) filters.append(filter);
}

CmObjectFilter* UFinder::getFilter(int32 index) const
{
    return static_cast<CmObjectFilter*>(filters.at(index));
}

int32 UFinder::countResults()
{
    FGuard guard(resultsLock);
    return results.count();
}

CmObject* UFinder::getResult(int32 index)
{
    // getRowText calls in here with the lock already held by the same thread, so the lock has to
    // be re-entrant.
    FGuard guard(resultsLock);
    return index >= 0 ? results.at(index) : nullptr;
}

void UFinder::find(CmObjectFilter* filter)
{
    // Leaving before anything is cleared keeps the previous results and location text.
    if (!filter) return;
    // The stop bit outlives a search, so it is cleared here; a stop requested before this point
    // has no effect on the new search.
    flags.fetch_and(~kStopRequested);
    setSearchLocation(nullptr);
    clearResults();
    start(filter);
    while (CmObject* candidate = next())
    {
        if (filter->accept(candidate)) addResult(candidate);
        // Tested after the candidate is handled, so one that was accepted just before Stop is
        // still kept. The loop then ends as it does when the source runs out, and finish runs
        // either way.
        if (isStopRequested()) break;
    }
    finish();
    if (!isThreaded())
        if (FMessenger* messenger = FMessenger::instance()) messenger->deferDelivery();
    String text;
    // Counts what is stored, so a stopped search reports its partial total: three results give "3
    // file(s) found".
    text.printf(finderFilesFound.getText(), countResults());
    text.toWideString();
    setSearchLocation(text.text16());
}

void UFinder::clearResults()
{
    {
        FGuard guard(resultsLock);
        results.removeAll();
    }
    resultsChanged();
}

bool UFinder::addResult(CmObject* object)
{
    if (!object) return false;
    {
        FGuard guard(resultsLock);
        results.append(object);
    }
    // Called after the guard's block has ended, because the unthreaded path serves events and
    // should not do so with the results locked.
    resultsChanged();
    return true;
}

void UFinder::resultsChanged()
{
    if (UFinderView* shown = view.load())
    {
        if (isThreaded())
        {
            if (FMessenger* messenger = FMessenger::instance())
                messenger->postMessage(shown, new FMessage(UFinderView::kUpdateListMessage), true);
        }
        else
        {
            shown->updateList();
            UFinderView::serveEvents(false);
        }
    }
    deferChanged(1);
}

void UFinder::setSearchLocation(const char16* text)
{
    UFinderView* shown = view.load();
    if (!shown || !shown->getLocationLabel()) return;
    if (isThreaded())
    {
        FMessenger* messenger = FMessenger::instance();
        if (!messenger) return;
        auto* message = new FMessage(kFinderLocationMessage);
        message->setObject(kFinderLocationKey, new CmString(text ? text : u""), 1);
        messenger->postMessage(this, message, false);
        return;
    }
    shown->getLocationLabel()->setTitle(text ? text : u"");
    UController::instance().idle();
}

bool UFinder::notify(FMessage& message)
{
    if (!message.isMessage(kFinderLocationMessage)) return CmObject::notify(message);
    CmObject* text = message.getObject(kFinderLocationKey);
    // The view is read again on delivery, since it may have been cleared after the message was
    // posted. The message counts as handled even then.
    UFinderView* shown = view.load();
    if (text && text->isA("CmString") && shown && shown->getLocationLabel())
    {
        String wide(*static_cast<CmString*>(text));
        wide.toWideString();
        shown->getLocationLabel()->setTitle(wide.text16() ? wide.text16() : u"");
    }
    return true;
}

UMatrixDef* UFinder::createMatrixDef()
{
    return new UFinderDef(this);
}

bool UFinder::getSelectedResults(CmContainer& container)
{
    UFinderView* shown = view.load();
    UMatrixView* matrix = shown ? shown->getMatrix() : nullptr;
    if (!matrix) return false;
    bool any = false;
    FGuard guard(resultsLock);
    CmIterator* it = results.newIterator();
    // The row number advances in the loop header, so skipped rows still count and it stays in step
    // with the iterator. With rows 0 and 2 of three selected, the first and third results are
    // added.
    for (int32 row = 0; it && !it->done(); ++row)
    {
        CmObject* result = it->next();
        if (!matrix->isRowSelected(row)) continue;
        // The container takes over this reference; when it refuses the result, the reference is
        // given back below.
        result->retain();
        if (container.add(result))
            any = true;
        else
            result->releaseRef();
    }
    delete it;
    return any;
}

CmObject* UFinder::getFirstSelectedResult()
{
    UFinderView* shown = view.load();
    UMatrixView* matrix = shown ? shown->getMatrix() : nullptr;
    if (!matrix) return nullptr;
    const int32 row = matrix->firstSelectedRow();
    return row >= 0 ? getResult(row) : nullptr;
}

// ----- UFinderDef -----

UFinderDef::UFinderDef(UFinder* finder) : finder(finder) {}

UFinderDef::~UFinderDef()
{
    // A walk left open still holds the finder's lock, so it is ended here.
    if (rowIterator) endDraw();
}

QUIVRA_OPTIONAL_SEAM(uFinderDefSetDragTestSeam, "UFinderDef::setDragTest", "frame_gui");

UFinderDef::DragTest UFinderDef::setDragTest(DragTest test)
{
    uFinderDefSetDragTestSeam.setInstalled(test != nullptr);
    DragTest before = finderDragTest;
    // The test is shared by all definitions. Null restores the default, and the returned previous
    // test lets a caller put it back.
    finderDragTest = test ? test : &finderDefaultDragTest;
    return before;
}

CmObject* UFinderDef::resultOfRow(int32 row)
{
    if (!finder || row < 0) return nullptr;
    // During a walk the current row needs no lookup; any other row still goes through the finder.
    if (rowIterator && row == walkRow) return walkCurrent;
    return finder->getResult(row);
}

bool UFinderDef::getRowText(int32 row, String& out)
{
    if (!finder) return false;
    // Held until the text has been made, so a search thread cannot clear the list and release the
    // result while getText reads it.
    FGuard guard(finder->getResultsLock());
    CmObject* result = resultOfRow(row);
    if (!result || !finder->getText(result, out)) return false;
    out.toWideString();
    return true;
}

bool UFinderDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    String text;
    if (column < 0 || !getRowText(row, text)) return false;
    URect inner = rect;
    inner.left += 3;
    port.drawString(text.text16(), inner, UDrawDevice::kAlignLeft, 0);
    return true;
}

bool UFinderDef::cellClicked(const URect& /*rect*/, int32 column, int32 row, bool /*byKeyboard*/)
{
    if (row < 0) return false;
    UMatrixView* matrix = getView();
    if (!finder || !matrix || !(matrix->getStyle() & kDragStyle) || column != 0) return true;
    CmObject* result = nullptr;
    {
        FGuard guard(finder->getResultsLock());
        result = finder->getResult(row);
        // The extra reference keeps the result alive once the lock is dropped, so a search thread
        // need not wait for the whole drag. It is given back at the end, whether or not a drag
        // took place.
        if (result) result->retain();
    }
    if (!result) return true;
    if (finderDragTest())
    {
        auto* pack = new UDragPack(result, matrix, 0);
        pack->doDrag();
        pack->release();
    }
    result->releaseRef();
    return true;
}

void UFinderDef::beginDraw()
{
    // Ending an unfinished walk first keeps one lock call matched by one unlock.
    if (rowIterator) endDraw();
    if (!finder) return;
    finder->getResultsLock().lock();
    // Created under the lock, as the list must not change while the iterator stands in it. A walk
    // over 1000 rows takes 1000 steps, where lookups from the head would take 0 + 1 + ... + 999 =
    // 499,500.
    rowIterator = finder->peekResults().newIterator();
    walkRow = 0;
    walkCurrent = stepWalk();
}

CmObject* UFinderDef::stepWalk()
{
    if (!rowIterator || rowIterator->done()) return nullptr;
    ++walkSteps;
    return rowIterator->next();
}

void UFinderDef::nextDrawRow()
{
    if (!rowIterator) return;
    walkCurrent = stepWalk();
    // The row advances even past the last result, where the current result is null, so surplus
    // rows find nothing to draw.
    ++walkRow;
}

void UFinderDef::endDraw()
{
    if (!rowIterator) return;
    delete rowIterator;
    rowIterator = nullptr;
    walkCurrent = nullptr;
    walkRow = -1;
    // Unlocked last, after the iterator is gone. The finder is not null here, because beginDraw
    // makes no iterator without one.
    finder->getResultsLock().unlock();
}
