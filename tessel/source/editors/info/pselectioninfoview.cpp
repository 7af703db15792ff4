/*
 * Keeps one hosted view in an editor's info line: event fields, a view made for a shown object, or
 * a text message. PInfoView records whether an object or a selection is shown, one excluding the
 * other. PSelectionInfoView compares new input with that record, then either refreshes the hosted
 * fields or replaces the hosted view through removeHosted and host. Notifications and updates are
 * passed to the hosted view. The file also fills in the default settings of a time editor.
 */
#include "editors/info/pselectioninfoview.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "editors/info/peventinfoview.h"
#include "editors/range/prangeselectionview.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescalevalues.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uwindow.h"
#include "model/editing/meventselection.h"
#include "model/editing/meditunit.h"
#include "model/events/mevent.h"

namespace
{

// One maker serves all info lines. While it is null, showObject falls back to the message.
PSelectionInfoView::ObjectViewMaker gSelectionInfoObjectViewMaker = nullptr;

// The shown object of an editor's info line is its range selection.
void installSelectionInfoObjectViews()
{
    PSelectionInfoView::setObjectViewMaker(&PRangeSelectionView::createForObject);
}

FInitializer gSelectionInfoRecord(installSelectionInfoObjectViews, "PSelectionInfoView");

const char16* selectionInfoTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// Holds the window's drawing while the line is rebuilt and draws it once
// at the end, unless the window was held already.
class SelectionInfoUpdateLock
{
public:
    explicit SelectionInfoUpdateLock(UView* view) : window(view->getWindow())
    {
        if (!window) return;
        wasLocked = window->isDeferredDrawing();
        window->setDeferredDrawing(true);
    }
    ~SelectionInfoUpdateLock()
    {
        if (!window || wasLocked) return;
        window->setDeferredDrawing(false);
        window->updateNow(false);
    }
    SelectionInfoUpdateLock(const SelectionInfoUpdateLock&) = delete;
    SelectionInfoUpdateLock& operator=(const SelectionInfoUpdateLock&) = delete;

private:
    UWindow* window;
    bool wasLocked = false;
};

} // namespace

// ----- PInfoView -------------------------------------------------------------

PInfoView::PInfoView(const URect& frame) : UFrame(frame, kFrameKind, nullptr)
{
    URect content;
    updateSizeRect(content);
}

URect& PInfoView::updateSizeRect(URect& out)
{
    const URect& outer = getFrameRect();
    // Depends on the frame's size alone, not on its position: a frame 200 wide and 20 high gives
    // (2, 2, 199, 18).
    contentRect = URect(2, 2, outer.getWidth() - 1, outer.getHeight() - 2);
    out = contentRect;
    return out;
}

bool PInfoView::showObject(CmObject* object, const TTime&, bool force)
{
    if (object == shownObject && !force) return true;
    shownObject = object;
    shownSelection = nullptr;
    return true;
}

void PInfoView::showSelection(MEventSelection* selection, MEditUnit*)
{
    shownSelection = selection;
    shownObject = nullptr;
}

void PInfoView::clearInfo()
{
    shownObject = nullptr;
    shownSelection = nullptr;
}

// The area given to hosted views and to the background fill is the whole local rectangle, without
// the insets of updateSizeRect.
URect PInfoView::getContentRect() const
{
    URect local;
    return getLocalRect(local);
}

// ----- PSelectionInfoView ----------------------------------------------------

QUIVRA_SEAM(pSelectionInfoViewSetObjectViewMakerSeam, "PSelectionInfoView::setObjectViewMaker",
            "tessel_editors");

void PSelectionInfoView::setObjectViewMaker(ObjectViewMaker maker)
{
    pSelectionInfoViewSetObjectViewMakerSeam.setInstalled(maker != nullptr);
    gSelectionInfoObjectViewMaker = maker;
}

PSelectionInfoView::ObjectViewMaker PSelectionInfoView::getObjectViewMaker()
{
    return gSelectionInfoObjectViewMaker;
}

PSelectionInfoView::PSelectionInfoView(const URect& frame) : PInfoView(frame) {}

PSelectionInfoView::~PSelectionInfoView()
{
    // Goes through removeHosted so that the application's focus is cleared before the view is
    // released.
    removeHosted();
}

PEventInfoView* PSelectionInfoView::getEventInfoView() const
{
    return hosted && hosted->isA("PEventInfoView") ? static_cast<PEventInfoView*>(hosted) : nullptr;
}

// Leaves the line empty, with neither view nor message. Each path that builds new content calls it
// first.
void PSelectionInfoView::removeHosted()
{
    message = Veltraxon::String();
    if (!hosted) return;
    UView* view = hosted;
    // Cleared before the view is taken out, so that a notify or update arriving meanwhile goes to
    // the base class and not to the departing view.
    hosted = nullptr;
    // The application controller must not keep a field of it as its focus.
    UController& application = UController::instance();
    CmObject* focus = application.getFocusView();
    if (focus && (focus == view || (focus->isA("UView") && static_cast<UView*>(focus)->isDescendantOf(view))))
        application.setFocusView(nullptr);
    removeView(view);
    view->releaseRef();
}

// Takes over the caller's reference, which removeHosted releases later. Message displays pass
// through here too and so count as builds.
void PSelectionInfoView::host(UView* view)
{
    view->setAttachment(kAttachAll);
    addView(view);
    hosted = view;
    ++builds;
}

void PSelectionInfoView::showMessage(const char16* text)
{
    removeHosted();
    const URect content = getContentRect();
    auto* display = new UTextDisplay(content, UTextDisplay::kTransparent, nullptr, nullptr, 0);
    if (UScheme* scheme = UScheme::getDefault())
    {
        UFont font(scheme->getFont(kMessageFont));
        // Colour 13, unless the line's own brush has that colour (as in the
        // default scheme, where both are black).
        font.setColor(scheme->getLedTextColor());
        display->setFont(font);
    }
    const char16* translated = selectionInfoTranslated(text);
    display->setText(Veltraxon::String(translated));
    host(display);
    // Set last, because removeHosted at the top has emptied it.
    message = Veltraxon::String(translated);
}

void PSelectionInfoView::setTimeDomain(const TTimeDomain& domain)
{
    PInfoView::setTimeDomain(domain);
    // Reaches only fields hosted now; fields built later receive the domain in showSelection.
    if (PEventInfoView* fields = getEventInfoView()) fields->setTimeDomain(domain);
}

bool PSelectionInfoView::showObject(CmObject* object, const TTime& time, bool force)
{
    // While a selection is shown the shown object is null, so a call with null and without force
    // returns here and leaves the selection's fields in place.
    if (object == shownObject && !force) return true;
    PInfoView::showObject(object, time, force);
    SelectionInfoUpdateLock lock(this);
    // Forgets the selection, so the next showSelection can't match the old first event and builds
    // afresh. A count of -1 means that no selection is shown, whereas 0 stands for an empty one.
    firstObject = nullptr;
    firstContext = nullptr;
    objectCount = -1;
    removeHosted();
    UView* view = object && gSelectionInfoObjectViewMaker
                      ? gSelectionInfoObjectViewMaker(object, getContentRect(), time)
                      : nullptr;
    if (view)
        host(view);
    else
        showMessage(u"No Object Selected");
    return true;
}

// Rebuilds only if the first event, the selection, the step between one and several events, or a
// single event's context has changed. Going from 3 to 5 events with the same first one just
// refreshes the fields; going from 1 to 2 rebuilds them.
void PSelectionInfoView::showSelection(MEventSelection* selection, MEditUnit* context)
{
    std::vector<MEvent*> events;
    if (selection) selection->collectEvents(events);
    const int32 count = int32(events.size());
    MEvent* first = count > 0 ? events.front() : nullptr;
    MContext* contextOfFirst = first && context ? context->getEventContext(first) : nullptr;

    // An empty selection has no first event, so it never counts as the same and its message is
    // built again.
    const bool sameFirst = !shownObject && first && first == firstObject && selection == shownSelection;
    const bool crossed = (objectCount == 1) != (count == 1);
    const bool otherContext = count == 1 && contextOfFirst != firstContext;
    if (sameFirst && !crossed && !otherContext)
    {
        // The count may have changed without a rebuild, say from 3 to 5, and getObjectCount has to
        // report the new one.
        objectCount = count;
        refreshFields();
        return;
    }

    // Must come after the comparisons above, as it overwrites the shown object and selection they
    // read.
    PInfoView::showSelection(selection, context);
    SelectionInfoUpdateLock lock(this);
    firstObject = first;
    firstContext = contextOfFirst;
    objectCount = count;
    removeHosted();
    if (count > 0)
    {
        auto* fields = new PEventInfoView(getContentRect(), selection, context);
        // Fields with nothing to show were never hosted, so their reference is dropped here before
        // the message takes their place.
        if (fields->hasNoInfo())
        {
            fields->releaseRef();
            showMessage(count == 1 ? u"Unknown Object Selected" : u"Multiple Objects Selected");
        }
        else
        {
            host(fields);
            fields->setTimeDomain(timeDomain);
        }
    }
    else
        showMessage(u"No Object Selected");
    // Does nothing if a message is hosted, because getEventInfoView then returns null.
    refreshFields();
}

void PSelectionInfoView::refreshFields()
{
    if (PEventInfoView* fields = getEventInfoView())
    {
        // Sent straight to the fields, which are told to refresh without being built again.
        FMessage invalid("invalid");
        fields->notify(invalid);
    }
}

void PSelectionInfoView::clearInfo()
{
    PInfoView::clearInfo();
    firstObject = nullptr;
    firstContext = nullptr;
    objectCount = -1;
    showMessage(u"No Object Selected");
}

bool PSelectionInfoView::notify(FMessage& note)
{
    // The hosted view's answer is final: if it returns false, the base class isn't asked.
    if (hosted) return hosted->notify(note);
    return PInfoView::notify(note);
}

void PSelectionInfoView::update(CmObject* sender, int32 code)
{
    if (hosted)
        hosted->update(sender, code);
    else
        PInfoView::update(sender, code);
}

bool PSelectionInfoView::drawBackground(const Veltraxon::Rect& area)
{
    // The base class draws first and the brush then fills the whole local area over it. Without a
    // default scheme only the base drawing remains.
    PInfoView::drawBackground(area);
    if (UScheme* scheme = UScheme::getDefault())
    {
        UDrawPort port(this);
        port.prepare();
        port.setBrush(scheme->getBrush(kBackgroundBrush));
        port.fillRect(getContentRect());
    }
    return true;
}

// ----- The default settings of a time editor ----------------------------------

void PTimeEditController::setDefaultEditorAttributes(FDefaults* defaults, int32 flags)
{
    if (!defaults) return;
    struct IntDefault
    {
        const char8* key;
        int32 value;
    };
    static constexpr IntDefault kEditorIntDefaults[] = {
        {"Show Info", 1},  {"Show Overview", 0}, {"Auto Scroll OnOff", 1},    {"Display Format", -1},
        {"Snap State", 1}, {"Tool Selected", 0}, {"Tool Option Selected", 0},
    };
    int32 number = 0;
    // Only missing keys are written, so a stored choice survives: "Show Overview" saved as 1 stays
    // 1 despite the default of 0.
    for (const IntDefault& entry : kEditorIntDefaults)
        if (!defaults->getInt(entry.key, number)) defaults->setInt(entry.key, entry.value);
    double seconds = 0.0;
    if (!defaults->getFloat("Insert Time", seconds)) defaults->setFloat("Insert Time", 0.0);
    // Only the lowest bit of flags is read here; 1 and 3 both register the snap defaults, 2
    // doesn't.
    if (flags & 1) PTimeScaleSnapValue::registerDefaults(*defaults);
}
