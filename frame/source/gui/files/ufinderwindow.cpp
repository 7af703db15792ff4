/*
 * Hosts a finder view in a document window or a modal dialog and sizes the host to fit it. Both
 * take a disabled Start button as the sign of a running search and refuse to close then. The
 * dialog's buttons go through update() to accept() or cancel(), which first call stopSearch().
 * That call either waits for a search thread or, for a search on the GUI thread, posts a message
 * that repeats the press once the search has returned. The dialog's answer is picked after the
 * modal loop, from the live view or from the result noted in close().
 */
#include "gui/files/ufinderwindow.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/utextbutton.h"
#include "gui/files/cmobjectfilter.h"
#include "gui/files/ufinder.h"
#include "gui/files/ufinderview.h"
#include "gui/graphics/urect.h"
#include "gui/layout/umultipane.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/umatrixview.h"

#include <algorithm>

namespace
{

const UTranslatedString finderDialogAccept(u"Accept");
const UTranslatedString finderDialogClose(u"Close");

const Veltraxon::Rect kFinderOpeningFrame(150, 150, 500, 400);
constexpr int32 kFinderMaxSize = 1000;
constexpr int32 kFinderWindowShrink = 100;
constexpr int32 kFinderDialogShrink = 50;
constexpr int32 kFinderSizeBoxMetric = 6;

int32 finderWindowMetric(UScheme* scheme, int32 index, int32 fallback)
{
    return scheme ? scheme->getMetric(index) : fallback;
}

// The stored point of the finder's group, or null (none, or no UPoint).
UPoint* finderStoredPoint(UFinder* finder, const char* key)
{
    // The group is the finder's class name, so finders of one class share one stored size and
    // place.
    CmObject* object = FDefaultPool::instance()->getObject(finder->className(), key, nullptr);
    return object && object->isA("UPoint") ? static_cast<UPoint*>(object) : nullptr;
}

bool finderTextEditView(UView* view, const void*)
{
    return view->isA("UTextEdit");
}

} // namespace

// ----- UFinderWindow -----

UFinderWindow* UFinderWindow::open(UFinder* finder, const char16* title, int32 flags)
{
    // Checked before anything is created. The threaded flag only switches threading on; without it
    // the finder keeps the mode it already has.
    if (!finder || finder->countFilters() == 0) return nullptr;
    if (flags & UFinderView::kThreadedSearch) finder->setThreaded(true);
    return new UFinderWindow(finder, title, flags);
}

UFinderWindow::UFinderWindow(UFinder* finder, const char16* title, int32 flags)
    : UDocWindow(kFinderOpeningFrame, kWindowStyle, title), finder(finder)
{
    // The window holds its own reference besides the view's, because storePlacement() and the
    // destructor still use the finder.
    finder->retain();
    UScheme* scheme = UScheme::getDefault();
    URect content;
    getLocalRect(content);
    // Leaves a strip free at the bottom for the size box of a resizable window.
    if (getStyle() & kResizable) content.bottom -= finderWindowMetric(scheme, kFinderSizeBoxMetric, 15);
    view = new UFinderView(content, finder, flags);
    // The view may have widened itself in its constructor to fit the largest filter settings; the
    // window grows by the same amount.
    const int32 growX = std::max(0, view->getFrameRect().getWidth() - content.getWidth());
    const int32 growY = std::max(0, view->getFrameRect().getHeight() - content.getHeight());
    // Grown before the view is in: its attachments would grow it again.
    if (growX > 0 || growY > 0) setSize(Veltraxon::Point(getWidth() + growX, getHeight() + growY));
    addView(view);
    // The rectangle holds the smallest width and height, then the largest. An opening size of 350
    // by 250 gives a minimum of 350 by 150.
    setSizeLimits(
        Veltraxon::Rect(getWidth(), getHeight() - kFinderWindowShrink, kFinderMaxSize, kFinderMaxSize));

    // Applied after the view is in, so that its attachments fit it to the stored size. A missing
    // entry leaves the opening size or place.
    if (UPoint* size = finderStoredPoint(finder, "Size")) setSize(*size);
    if (UPoint* location = finderStoredPoint(finder, "Location")) setPosition(*location);
    setSettingsApplied(true);

    if (UView* edit = view->findDeep(&finderTextEditView, nullptr)) setFocus(edit);
}

UFinderWindow::~UFinderWindow()
{
    finder->release();
}

void UFinderWindow::storePlacement()
{
    UPoint size, location;
    getSize(size);
    getPosition(location);
    FDefaultPool* pool = FDefaultPool::instance();
    pool->setObject(finder->className(), "Size", new UPoint(size));
    pool->setObject(finder->className(), "Location", new UPoint(location));
}

bool UFinderWindow::canClose()
{
    // The button is tested rather than isSearchRunning(), whose flag is set only for threaded
    // searches; Start is disabled during both kinds.
    if (view && view->getStartButton() && !view->getStartButton()->isEnabled()) return false;
    return UDocWindow::canClose();
}

bool UFinderWindow::close()
{
    // A second close on a disposed window reports success without storing again. A refused close
    // stores nothing either, since canClose() is asked first.
    if (isDisposed()) return true;
    if (!canClose()) return false;
    storePlacement();
    return UDocWindow::close();
}

bool UFinderWindow::onKeyDown(const UKeyCode& key)
{
    // The base class gets the key first, so Return starts a search only when nothing else has used
    // it.
    if (UDocWindow::onKeyDown(key)) return true;
    if (key.virtualKey != UKeyCode::kReturn || !view) return false;
    UTextButton* start = view->getStartButton();
    if (!start || !start->isEnabled()) return false;
    // An unthreaded search runs to its end inside press() and serves events meanwhile; the
    // reference keeps the window alive for the lines after it.
    retain();
    UFinderView::press(start);
    // Back to 0, so that the next Return is a change to 1 again. The view's update() ignores the
    // 0.
    if (start->getValue()) start->getValue()->setValue(0);
    release();
    return true;
}

bool UFinderWindow::notify(FMessage& message)
{
    if (view && (message.isMessage("Interpret") || message.isMessage("CanInterpret")))
    {
        CmObjectFilter* filter = view->getChosenFilter();
        // Without a chosen filter the message counts as not handled; it is not passed on to the
        // base class.
        return filter && filter->notify(message);
    }
    return UDocWindow::notify(message);
}

// ----- UFinderDialog -----

CmObject* UFinderDialog::run(UFinder* finder, const char16* title, int32 flags)
{
    if (!finder) return nullptr;
    if (flags & UFinderView::kThreadedSearch) finder->setThreaded(true);
    auto* dialog = new UFinderDialog(finder, title, flags);
    dialog->runModal();
    CmObject* result = nullptr;
    // Cancelling clears the results, so a cancelled dialog answers null here. If the view is
    // already gone, its destructor has reset the finder's view, and the result noted by close() is
    // used instead. The dialog is released only after chosen has been read.
    if (finder->countResults() > 0)
        result = finder->getView() ? finder->getFirstSelectedResult() : dialog->chosen;
    dialog->release();
    return result;
}

UFinderDialog::UFinderDialog(UFinder* finder, const char16* title, int32 flags)
    : UModalDialog(kFinderOpeningFrame, kDialogStyle, title), finder(finder)
{
    finder->retain();
    UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
    const int32 m0 = finderWindowMetric(scheme, UScheme::kMargin, 8);
    const int32 m1 = finderWindowMetric(scheme, UScheme::kButtonHeight, 20);
    const int32 m2 = finderWindowMetric(scheme, 2, 80);
    URect content;
    getLocalRect(content);
    // Room for the button row: one button height with a margin above and below, 20 + 2 * 8 = 36
    // with the fallback metrics.
    content.bottom -= m1 + 2 * m0;
    view = new UFinderView(content, finder, flags);
    // Copied before the view is added; the separator, the buttons and the size limits are all
    // worked out from this frame.
    const URect viewFrame = view->getFrameRect();
    const int32 growX = std::max(0, viewFrame.getWidth() - content.getWidth());
    const int32 growY = std::max(0, viewFrame.getHeight() - content.getHeight());
    // Grown before the view is in: its attachments would grow it again.
    if (growX > 0 || growY > 0) setSize(Veltraxon::Point(getWidth() + growX, getHeight() + growY));
    addView(view);
    setSizeLimits(Veltraxon::Rect(viewFrame.getWidth(), viewFrame.getHeight() - kFinderDialogShrink,
                                  kFinderMaxSize, kFinderMaxSize));

    const int32 width = std::max(getWidth(), viewFrame.getWidth());
    if (flags & UFinderView::kLocationLine)
    {
        auto* separator =
            new USeparator(Veltraxon::Rect(m0, viewFrame.bottom, width - m0, viewFrame.bottom + 2));
        separator->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
        addView(separator);
    }
    const int32 shift = (getStyle() & kResizable) ? finderWindowMetric(scheme, kFinderSizeBoxMetric, 15) : 0;
    const int32 top = viewFrame.bottom + m0;
    // Laid out from the right. At width 350 with the fallback metrics and no size box, Close
    // covers 262 to 342 and Accept 174 to 254.
    const int32 closeRight = width - m0 - shift;
    closeValue = new UValue;
    closeValue->setController(this, kCloseTag, false);
    closeButton = new UTextButton(URect(closeRight - m2, top, closeRight, top + m1), 1, closeValue,
                                  finderDialogClose.getText());
    closeButton->setAttachment(UView::kAttachRight | UView::kAttachBottom);
    addView(closeButton);
    const int32 acceptRight = closeRight - m2 - m0;
    acceptValue = new UValue;
    acceptValue->setController(this, kAcceptTag, false);
    acceptButton = new UTextButton(URect(acceptRight - m2, top, acceptRight, top + m1), 1, acceptValue,
                                   finderDialogAccept.getText());
    acceptButton->setAttachment(UView::kAttachRight | UView::kAttachBottom);
    // Disabled until the finder reports a change and has at least one result; see update().
    UFinderView::enableControl(acceptButton, false);
    addView(acceptButton);

    // Last, because a change reported by the finder makes update() use acceptButton.
    finder->addDependent(this);
}

UFinderDialog::~UFinderDialog()
{
    // Removed first, so that no change of the finder reaches a half-destroyed dialog. The finder's
    // release has to stay at the end.
    finder->removeDependent(this);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    for (UValue* value : {closeValue, acceptValue})
    {
        value->setController(nullptr, 0, false);
        value->releaseRef();
    }
    finder->release();
}

bool UFinderDialog::canClose()
{
    if (view && view->getStartButton() && !view->getStartButton()->isEnabled()) return false;
    return UModalDialog::canClose();
}

bool UFinderDialog::close()
{
    // Noted on each call, even when the base class then declines to close; a later call overwrites
    // it.
    chosen = finder->getFirstSelectedResult();
    return UModalDialog::close();
}

bool UFinderDialog::stopSearch(const char* message)
{
    // True means that no search is running any more and the caller may go on.
    if (!view) return true;
    if (!finder->isThreaded())
    {
        UTextButton* start = view->getStartButton();
        if (start && !start->isEnabled())
        {
            // The search returns only when this press has returned: ask again then.
            if (finder->isStopRequested()) return false;
            // This press is nested inside the search, which serves events, so waiting here would
            // never end. Example: Accept during a search posts "MsgAccept" and returns false; the
            // search unwinds and enables Start; the message then presses Accept again, and this
            // time the answer is true. A second press in between finds the stop already requested
            // and posts nothing more.
            finder->requestStop();
            if (FMessenger* messenger = FMessenger::instance())
            {
                messenger->postMessage(this, new FMessage(message), false);
                messenger->deferDelivery();
            }
            return false;
        }
        return true;
    }
    finder->requestStop();
    // Events must be served while waiting: the flag is cleared by the view's notify() when
    // "MsgFindFinished" is delivered on this thread. By then endSearch() has enabled Start, so
    // canClose() no longer refuses.
    while (view->isSearchRunning())
        UFinderView::serveEvents(true);
    return true;
}

void UFinderDialog::accept()
{
    // Closing, or an event served while waiting, may drop other references; this one keeps the
    // dialog valid until the end of the method.
    retain();
    // With no results after the stop the dialog stays open, so the user can search again.
    if (stopSearch(kAcceptMessage) && finder->countResults() > 0) close();
    release();
}

void UFinderDialog::cancel()
{
    retain();
    if (stopSearch(kCancelMessage))
    {
        // Cleared before close(), so that no result is left to be noted or returned by run().
        finder->clearResults();
        close();
    }
    release();
}

void UFinderDialog::update(CmObject* sender, int32 message)
{
    if (sender == finder)
    {
        // Accept is switched on the first result and off again when the results are cleared.
        UFinderView::enableControl(acceptButton, finder->countResults() > 0);
        return;
    }
    if (sender && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        const int32 tag = value->getTag();
        // The inherited OK and Cancel tags are treated like Accept and Close. A value going back
        // to 0 is no press and falls through to the base class.
        if ((tag == kAcceptTag || tag == kOkTag || tag == kCloseTag || tag == kCancelTag) &&
            value->getValue() != 0)
        {
            if (tag == kAcceptTag || tag == kOkTag)
                accept();
            else
                cancel();
            return;
        }
    }
    UModalDialog::update(sender, message);
}

bool UFinderDialog::notify(FMessage& message)
{
    if (message.isMessage(kAcceptMessage))
    {
        // Goes through the button's value rather than calling accept() directly, so a repeated
        // press takes the same path through update() as the first one.
        UFinderView::press(acceptButton);
        return true;
    }
    if (message.isMessage(kCancelMessage))
    {
        UFinderView::press(closeButton);
        return true;
    }
    return UModalDialog::notify(message);
}
