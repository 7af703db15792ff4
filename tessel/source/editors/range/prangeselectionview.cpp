/*
 * Lays out the boxes of the info line and keeps them in step with the selection in both
 * directions. Changes of the selection reach update, which rewrites the values while refreshing is
 * set; a value that reports a change while the flag is clear counts as typed and is written into
 * the selection. The display offset is added on the way to the boxes and taken off on the way
 * back. The owner view's time scale, watched between attached and removed, sets the domain of the
 * time values.
 */
#include "editors/range/prangeselectionview.h"

#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/uwindow.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/ttimecontrol.h"

namespace
{

const UTranslatedString rangeViewStartLabel(u"Start Position");
const UTranslatedString rangeViewEndLabel(u"End");
const UTranslatedString rangeViewLengthLabel(u"Length");

// Seconds of a shown time less the display offset, as a time to hand to the
// selection (which converts it into its own domain).
TTime rangeViewSelectionTime(const TTime& shown, double offset)
{
    // The inverse of what showSelection does: with an offset of 2 s, a box showing 12 s stands for
    // 10 s in the selection.
    return TTime(TTimeDomain::secondsDomain, shown.seconds() - offset);
}

} // namespace

PRangeSelectionView::PRangeSelectionView(const Veltraxon::Rect& size, PRangeSelection* selection,
                                         double displayOffset)
    : UView(size), displayOffset(displayOffset), selection(selection)
{
    // A null selection is allowed: build then uses a default domain and adds no row boxes, and
    // showSelection returns at once.
    if (selection)
    {
        selection->retain();
        PRangeSelection::addListener(selection, this);
    }
    // build creates the values that showSelection writes without a null check, so it has to come
    // first.
    build();
    showSelection();
}

// watchedScale and refreshing are left at their defaults: the copy starts without a scale and
// begins to watch one when it is attached itself.
PRangeSelectionView::PRangeSelectionView(const PRangeSelectionView& other)
    : UView(other), startValue(other.startValue), endValue(other.endValue), lengthValue(other.lengthValue),
      displayOffset(other.displayOffset), firstRowValue(other.firstRowValue),
      lastRowValue(other.lastRowValue), selection(other.selection)
{
    // The destructor takes back both the reference and the dependency for each value, so the copy
    // has to add both here.
    for (CmObject* shared : {static_cast<CmObject*>(startValue), static_cast<CmObject*>(endValue),
                             static_cast<CmObject*>(lengthValue), static_cast<CmObject*>(firstRowValue),
                             static_cast<CmObject*>(lastRowValue)})
        if (shared)
        {
            shared->retain();
            shared->addDependent(this);
        }
    if (selection)
    {
        selection->retain();
        PRangeSelection::addListener(selection, this);
    }
}

PRangeSelectionView::~PRangeSelectionView()
{
    // Dependencies go before references because a value can outlive this view, for instance when a
    // copy shares it, and would then notify a destroyed object.
    if (watchedScale) watchedScale->removeDependent(this);
    for (UValue* value :
         {static_cast<UValue*>(startValue), static_cast<UValue*>(endValue), static_cast<UValue*>(lengthValue),
          static_cast<UValue*>(firstRowValue), static_cast<UValue*>(lastRowValue)})
    {
        if (!value) continue;
        value->removeDependent(this);
        value->releaseRef();
    }
    if (selection)
    {
        PRangeSelection::removeListener(selection, this);
        selection->releaseRef();
    }
}

PRangeSelectionView* PRangeSelectionView::create(PRangeSelection* selection, const Veltraxon::Rect& size,
                                                 double displayOffset)
{
    return new PRangeSelectionView(size, selection, displayOffset);
}

UView* PRangeSelectionView::createForObject(CmObject* object, const URect& frame, const TTime& time)
{
    if (!object || !object->isA("PRangeSelection")) return nullptr;
    return create(static_cast<PRangeSelection*>(object), frame, time.seconds());
}

void PRangeSelectionView::bindValue(UValue* value, int32 tag)
{
    // The view hears every change its values tell their controls, at once,
    // so that what it writes itself is told apart from what was typed (a
    // typed time reaches only the value's dependents).
    value->setTag(tag);
    value->setImmediateNotify(true);
    value->addDependent(this);
}

// Creates and binds the values first, since the controls are constructed with them, and adds the
// row boxes only for a selection with a row scale.
void PRangeSelectionView::build()
{
    const TTimeDomain domain = selection ? selection->getDomain() : TTimeDomain();
    startValue = new TTimeValue(domain);
    endValue = new TTimeValue(domain);
    // The length is held as a pair of times, start and end, so an edit of it can be read back as a
    // whole span.
    lengthValue = new TDiffTimeValue(TTime(domain, 0.0), TTime(domain, 0.0));
    bindValue(startValue, kStartTag);
    bindValue(endValue, kEndTag);
    bindValue(lengthValue, kLengthTag);

    const UScheme* scheme = UScheme::getDefault();
    UFont font;
    UBrush back;
    if (scheme)
    {
        font = scheme->getFont(5);
        // Colour 13 unless the scheme gives brush 38 the same colour.
        font.setColor(scheme->getLedTextColor());
        back = scheme->getBrush(38);
    }
    const int32 h = getHeight();
    // Columns start 95 pixels apart and boxes are 90 wide: 5 to 95, 100 to 190, 195 to 285. The
    // boxes take the lower half of the view; draw puts the labels in the upper half with the same
    // spacing, so change both together.
    const int32 columns[] = {5, 100, 195};
    auto* start =
        new TTimeControl(URect(columns[0], h / 2, columns[0] + 90, h - 1), 0, startValue, nullptr, -1);
    auto* end = new TTimeControl(URect(columns[1], h / 2, columns[1] + 90, h - 1), 0, endValue, nullptr, -1);
    auto* length =
        new UTextEdit(URect(columns[2], h / 2, columns[2] + 90, h - 1), 2, lengthValue, nullptr, 90);
    for (UTextDisplay* box : {static_cast<UTextDisplay*>(start), static_cast<UTextDisplay*>(end),
                              static_cast<UTextDisplay*>(length)})
    {
        if (scheme)
        {
            box->setFont(font);
            box->setBackgroundBrush(back);
        }
        addView(box);
    }

    // Leaves both row values null, which is why the code that writes them tests them first.
    if (!selection || !selection->getRowScale()) return;
    firstRowValue = new UInverseIntValue(1, 10000);
    lastRowValue = new UInverseIntValue(1, 10000);
    bindValue(firstRowValue, kFirstRowTag);
    bindValue(lastRowValue, kLastRowTag);
    // The row boxes are centred differently from the time boxes: at a height of 24 they run from 6
    // to 22.
    const int32 top = h / 4;
    const int32 bottom = h / 4 + 2 * h / 3;
    addView(new UValueBox(URect(295, top, 335, bottom), firstRowValue));
    addView(new UValueBox(URect(340, top, 380, bottom), lastRowValue));
}

PTimeScale* PRangeSelectionView::ownerScale() const
{
    PTimeView* owner = selection ? selection->getOwnerView() : nullptr;
    return owner ? owner->getTimeScale() : nullptr;
}

bool PRangeSelectionView::attached(UView* parent)
{
    const bool answer = UView::attached(parent);
    // Being attached again under the same scale adds no second dependency; a different scale
    // replaces the old one.
    if (PTimeScale* scale = ownerScale(); scale && scale != watchedScale)
    {
        if (watchedScale) watchedScale->removeDependent(this);
        watchedScale = scale;
        watchedScale->addDependent(this);
        // Called by hand to take over the scale's domain at once, as it may have changed while
        // nothing was watching. Any message but 2 would lead to takeDomain.
        update(watchedScale, 1);
    }
    return answer;
}

bool PRangeSelectionView::removed(UView* parent)
{
    if (watchedScale) watchedScale->removeDependent(this);
    watchedScale = nullptr;
    return UView::removed(parent);
}

void PRangeSelectionView::showSelection()
{
    if (!selection) return;
    // The values notify at once, so each write below comes straight back into update. Without the
    // flag, a new start beside an old end would be taken as typed and written into the selection.
    refreshing = true;
    if (selection->size() == PRangeSelection::kEmpty)
    {
        // An empty selection shows plain zeros, without the display offset.
        startValue->setTime(TTime(TTimeDomain::secondsDomain, 0.0));
        endValue->setTime(TTime(TTimeDomain::secondsDomain, 0.0));
        lengthValue->setTimes(TTime(lengthValue->getDomain(), 0.0), TTime(lengthValue->getDomain(), 0.0));
        // The row boxes count from 1: 0 stays at their lowest number.
        if (firstRowValue) firstRowValue->setValue(0);
        if (lastRowValue) lastRowValue->setValue(0);
    }
    else
    {
        // The offset is seconds: added on the seconds axis, then back into
        // the selection's domain.
        const TTimeDomain& domain = selection->getDomain();
        // A selection start of 10 s with an offset of 2 s is shown as 12 s. Adding the offset to
        // the raw value would mix units in a domain that does not count seconds.
        const TTime start(domain, TTimeDomain::convert(TTimeDomain::secondsDomain, domain,
                                                       selection->getStart().seconds() + displayOffset));
        const TTime end(domain, TTimeDomain::convert(TTimeDomain::secondsDomain, domain,
                                                     selection->getEnd().seconds() + displayOffset));
        startValue->setTime(start);
        endValue->setTime(end);
        // takeDomain can give the length value a domain other than the selection's, so both times
        // are expressed in the value's own domain.
        lengthValue->setTimes(TTime(lengthValue->getDomain(), start), TTime(lengthValue->getDomain(), end));
        // Rows count from 0 in the selection and from 1 in the box: row 0 shows as 1.
        if (firstRowValue) firstRowValue->setValue(selection->getFirstRow() + 1);
        if (lastRowValue) lastRowValue->setValue(selection->getLastRow() + 1);
    }
    refreshing = false;
}

// Changes only the domain in which the boxes show their times; the selection keeps its own. The
// flag stops notifications from these calls from passing as typed input.
void PRangeSelectionView::takeDomain(PTimeScale* scale)
{
    refreshing = true;
    const TTimeDomain& domain = scale->getDomain();
    startValue->setDomain(domain);
    endValue->setDomain(domain);
    lengthValue->setDomain(domain);
    refreshing = false;
}

void PRangeSelectionView::update(CmObject* sender, int32 message)
{
    if (message == 2)
    {
        // Only the pointer is dropped, so neither removed nor the destructor touches this scale
        // afterwards. The test stands before the selection check so that it also works without a
        // selection.
        if (sender == watchedScale) watchedScale = nullptr;
        return;
    }
    if (!selection || !sender) return;
    if (sender == selection)
        showSelection();
    else if (sender == watchedScale)
        takeDomain(watchedScale);
    else if (!refreshing && (sender == startValue || sender == endValue || sender == lengthValue ||
                             (sender && (sender == firstRowValue || sender == lastRowValue))))
        typed(sender);
}

// Compares a box with the selection after undoing what showSelection added, the offset for times
// and 1 for rows. The caller must have checked that there is a selection.
bool PRangeSelectionView::changesSelection(CmObject* value) const
{
    const bool fullVertical = selection->hasFlag(PRangeSelection::kFullVertical);
    if (value == startValue)
        return !(rangeViewSelectionTime(startValue->getTime(), displayOffset) == selection->getStart());
    if (value == endValue)
        return !(rangeViewSelectionTime(endValue->getTime(), displayOffset) == selection->getEnd());
    // Either end may differ, because the length value carries both.
    if (value == lengthValue)
        return !(rangeViewSelectionTime(lengthValue->getStart(), displayOffset) == selection->getStart()) ||
               !(rangeViewSelectionTime(lengthValue->getEnd(), displayOffset) == selection->getEnd());
    // Under full vertical any row number counts as a change, even the one already stored, because
    // typing a row has to end that mode.
    if (value == firstRowValue)
        return fullVertical || firstRowValue->getValue() - 1 != selection->getFirstRow();
    if (value == lastRowValue) return fullVertical || lastRowValue->getValue() - 1 != selection->getLastRow();
    return false;
}

void PRangeSelectionView::typed(CmObject* value)
{
    // A box that tells its value twice (the step, then the edit) changes
    // the selection once.
    if (!changesSelection(value)) return;
    PTimeView* owner = selection->getOwnerView();
    // The span's old drawing goes first: a span's area redrawn, a single
    // position's marker hidden.
    auto removeDrawing = [this, owner]
    {
        // Has to run before the selection is edited: both branches work from its present position,
        // and afterwards the old area could no longer be found.
        if (!owner) return;
        if (selection->size() == PRangeSelection::kPosition)
            owner->hideSelection(selection);
        else if (URect rect; selection->getRect(rect))
            owner->invalidRect(rect);
    };
    // Held to the end of the method, so it spans the removal, the edit and the new drawing.
    UWindowUpdateLock lock(owner ? static_cast<UView*>(owner) : static_cast<UView*>(this));
    removeDrawing();
    if (value == startValue)
    {
        const TTimeDomain domain = selection->getDomain();
        // Measured before setStart, which alters the difference. The length is kept in units of
        // the selection's domain: a span from 4 to 6 with 10 typed as its start becomes 10 to 12.
        const double length = selection->getEnd().value - selection->getStart().value;
        selection->setStart(rangeViewSelectionTime(startValue->getTime(), displayOffset));
        selection->setEnd(TTime(domain, selection->getStart().value + length));
    }
    else if (value == endValue)
    {
        selection->setEnd(rangeViewSelectionTime(endValue->getTime(), displayOffset));
    }
    else if (value == lengthValue)
    {
        selection->setRange(rangeViewSelectionTime(lengthValue->getStart(), displayOffset),
                            rangeViewSelectionTime(lengthValue->getEnd(), displayOffset));
    }
    else if (value == firstRowValue)
    {
        // A typed 3 selects row 2. The flag is cleared before the row is set, so the row is
        // written to a selection that is no longer full vertical.
        selection->setFlag(PRangeSelection::kFullVertical, false);
        selection->setFirstRow(firstRowValue->getValue() - 1);
    }
    else if (value == lastRowValue)
    {
        selection->setFlag(PRangeSelection::kFullVertical, false);
        selection->setLastRow(lastRowValue->getValue() - 1);
    }
    selection->setFlag(PRangeSelection::kShown, true);
    if (!owner) return;
    // The size is asked again because the edit may have changed the kind of drawing: typing an end
    // equal to the start turns a span into a position, which needs its marker.
    if (selection->size() == PRangeSelection::kPosition)
        owner->showSelection(selection);
    else if (URect rect; selection->getRect(rect))
        owner->invalidRect(rect);
}

bool PRangeSelectionView::draw(const Veltraxon::Rect& update)
{
    // Without a scheme there is no font for the labels; the boxes are still drawn by the base
    // class below.
    if (const UScheme* scheme = UScheme::getDefault())
    {
        UDrawPort port(this);
        UFont font = scheme->getFont(2);
        font.setColor(scheme->getLedTextColor());
        port.setFont(font);
        const int32 h = getHeight();
        const UTranslatedString* labels[] = {&rangeViewStartLabel, &rangeViewEndLabel, &rangeViewLengthLabel};
        for (int32 i = 0; i < 3; ++i)
        {
            // The labels cover 5 to 100, 100 to 195 and 195 to 290. The update area only decides
            // whether a label is drawn; the text is placed in the full column, so a partial redraw
            // cannot shift it.
            const URect column(5 + 95 * i, 0, 5 + 95 * (i + 1), h / 2);
            URect visible;
            if (URect::intersect(update, column, visible))
                port.drawString(labels[i]->getText(), column, UDrawPort::kAlignLeft, 0);
        }
    }
    return UView::draw(update);
}
