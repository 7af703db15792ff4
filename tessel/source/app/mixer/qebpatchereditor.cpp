/*
 * Shows how a slot's patcher is wired, as two rows of pins over a connector picture, and lets the
 * user rotate, reset or bypass that routing by mouse or in a modal editor. The view keeps no
 * routing of its own: clicks and buttons call the patcher, and a change notice from the patcher,
 * its source or the lock makes the view rebuild its pins. The same view class serves the slot
 * display, where a double click opens the editor, and the editor itself, where pins can be
 * clicked. The opener is reached through a replaceable function pointer.
 */
#include "app/mixer/qebpatchereditor.h"

#include "audio/channels/aslot.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/windows/uframe.h"

#include <algorithm>

namespace
{

// The constructor passes the slot number first and the name second, so a translation has to keep
// %d before %s.
const UTranslatedString kPatcherEditorTitle(u"Routing Editor Slot %d - %s");
const UTranslatedString kPatcherEditorReset(u"Reset");
const UTranslatedString kPatcherEditorLink(u"Link");

// Never null: setEditorOpener puts the default back when it is given null, so onMouseDown calls it
// unchecked.
QEBPatcherView::EditorOpener gPatcherEditorOpener = &QEBPatcherEditor::run;

bool patcherSlotViewInstall()
{
    UIWizard::registerControlClass(QEBPatcherView::kSlotViewClass, &QEBPatcherView::makeSlotView);
    return true;
}

FInitializer gPatcherSlotViewRecord(&patcherSlotViewInstall, "QEBPatcherView");

// Here: a record whose peer is `here`; elsewhere: any other peer.
int32 patcherPinFrame(const QebRoutingList* records, const QebOperator* here, bool implicit, int32 base)
{
    // An implied source counts as a connection to here even without records. Records without a
    // peer count for neither side, so a list of nothing else gives kUnconnected unless the source
    // is implied.
    bool toHere = implicit, toElsewhere = false;
    if (records)
        for (const auto& record : *records)
        {
            if (!record || !record->peer) continue;
            if (record->peer == here)
                toHere = true;
            else
                toElsewhere = true;
        }
    if (toHere && toElsewhere) return base + QEBPatcherView::kHereAndElsewhere;
    if (toHere) return base + QEBPatcherView::kHereOnly;
    if (toElsewhere) return base + QEBPatcherView::kElsewhereOnly;
    return base + QEBPatcherView::kUnconnected;
}

// A missing arrangement counts as an empty one, so callers can compare the two counts without a
// null check.
int32 patcherSpeakerCount(const ASpeakerArrangement* arrangement)
{
    return arrangement ? arrangement->getSpeakerCount() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// UPinDisplay

UPinDisplay::UPinDisplay(const URect& frame, UValue* value, UBitmap* picture)
    : UBitmapDisplay(frame, value, picture, 0)
{
}

bool UPinDisplay::notify(FMessage& message)
{
    // A pin's value mirrors the routing, so the wheel message is taken here and never reaches the
    // base class, where it could be handled as input.
    if (message.isMessage("Wheel")) return true;
    return UBitmapDisplay::notify(message);
}

// ---------------------------------------------------------------------------
// QEBPatcherView

QEBPatcherView::QEBPatcherView(const URect& frame, UBitmap* connector, UBitmap* pins, QebOpPatcher* patcher,
                               UValue* lock, int32 slotIndex, const char16* name, bool showsLabels)
    : UImage(frame, connector), name(name ? name : u""), patcher(patcher), pinPicture(pins), lock(lock),
      slotIndex(slotIndex), showsLabels(showsLabels)
{
    // The picture is held by reference, while patcher and lock are only observed; forget() ends
    // those two registrations.
    if (pinPicture) pinPicture->retain();
    if (patcher) patcher->addDependent(this);
    if (lock) lock->addDependent(this);
    rebuildPins();
}

QEBPatcherView::QEBPatcherView(const QEBPatcherView& other)
    : UImage(other), name(other.name), patcher(other.patcher), pinPicture(other.pinPicture), lock(other.lock),
      slotIndex(other.slotIndex), opensEditor(other.opensEditor), editsPins(other.editsPins),
      showsLabels(other.showsLabels)
{
    // The watched source is left out of the copy on purpose of registration: rebuildPins looks it
    // up and makes this view a dependent in its own right, with pin values of its own.
    if (pinPicture) pinPicture->retain();
    if (patcher) patcher->addDependent(this);
    if (lock) lock->addDependent(this);
    rebuildPins();
}

QEBPatcherView::~QEBPatcherView()
{
    // The registrations end first so that no change notice reaches a half-destroyed view. The pin
    // displays then go before the values they were built on.
    forget();
    removeAllViews();
    releasePins();
    if (pinPicture) pinPicture->release();
}

void QEBPatcherView::watchSource(QebOperator* source)
{
    // At most one source is registered at a time. Returning early for the same source keeps a
    // rebuild from registering the view twice.
    if (source == watchedSource) return;
    if (watchedSource) watchedSource->removeDependent(this);
    watchedSource = source;
    if (watchedSource) watchedSource->addDependent(this);
}

void QEBPatcherView::forget()
{
    watchSource(nullptr);
    if (patcher) patcher->removeDependent(this);
    patcher = nullptr;
    if (lock) lock->removeDependent(this);
    lock = nullptr;
}

void QEBPatcherView::releasePins()
{
    for (auto* row : {&upper, &lower})
        for (UIntValue*& value : *row)
            if (value)
            {
                value->releaseRef();
                value = nullptr;
            }
    // With the pointers cleared and no columns, upperFrame and lowerFrame answer -1 until the next
    // rebuild, and a second call releases nothing twice.
    columns = 0;
}

bool QEBPatcherView::locked() const
{
    // A view without a lock value is never locked.
    return lock && lock->getValue() != 0;
}

void QEBPatcherView::update(CmObject* sender, int32 message)
{
    if (sender && sender == lock && message == UValue::kDestroyed)
    {
        // The value is going away, so the pointer is just dropped. The view counts as unlocked
        // from here on.
        lock = nullptr;
        return;
    }
    // The source matters as much as the patcher, because its output arrangement sets the upper row
    // and the number of columns.
    if (sender && (sender == patcher || sender == lock || sender == watchedSource))
    {
        rebuildPins();
        invalidate();
        return;
    }
    UImage::update(sender, message);
}

// The patcher's own source operator wins. Without one, the insert operator at slotIndex of the
// process channel that is the patcher's parent stands in, and only then is implicit set. If
// neither exists the result is null and implicit stays false.
QebOperator* QEBPatcherView::sourceOf(QebOpPatcher* patcher, int32 slotIndex, bool& implicit)
{
    implicit = false;
    if (!patcher) return nullptr;
    if (QebOperator* source = patcher->getSourceOperator()) return source;
    auto* unit = dynamic_cast<QebProcessChannel*>(patcher->getParent());
    QebOperator* slot = unit ? unit->insertOperatorAt(slotIndex) : nullptr;
    implicit = slot != nullptr;
    return slot;
}

void QEBPatcherView::rebuildPins()
{
    // Displays go before their values here too. Every early return below therefore leaves an empty
    // view with zero columns, not pins of the previous routing.
    removeAllViews();
    releasePins();
    if (!patcher || !pinPicture)
    {
        watchSource(nullptr);
        return;
    }
    bool implicit = false;
    QebOperator* source = sourceOf(patcher, slotIndex, implicit);
    // Registered before the returns below, so a source that has no speakers yet still triggers a
    // rebuild when it reports a change.
    watchSource(source);
    if (!source) return;
    const ASpeakerArrangement* upperList = source->getOutputArrangement(0);
    const ASpeakerArrangement* lowerList = patcher->getInputArrangement(0);
    const int32 upperCount = patcherSpeakerCount(upperList);
    const int32 lowerCount = patcherSpeakerCount(lowerList);
    // The longer row decides, and the cap bounds every index into upper and lower.
    columns = std::min(kMaxColumns, std::max(upperCount, lowerCount));
    // Two empty arrangements leave no column to divide the width by.
    if (columns == 0) return;

    const int32 pinWidth = pinPicture->getWidth();
    const int32 width = getWidth();
    // Rounded column pitch, with m centring the columns. For a width of 200, pins 20 wide and 8
    // columns, w is 180 / 8 = 22.5, rounded to 23, and m is (200 - 184) / 2 = 8. The first pin
    // starts at 8 + 11 = 19 and the last at 19 + 161 = 180, ending exactly at 200.
    const int32 w = static_cast<int32>((width - pinWidth) / static_cast<double>(columns) + 0.5);
    const int32 m = (width - w * columns) / 2;
    if (showsLabels)
    {
        // Not null, since columns is above zero, and it has a speaker for each column. On a tie
        // the upper arrangement names the columns.
        const ASpeakerArrangement* longer = lowerCount > upperCount ? lowerList : upperList;
        UScheme* scheme = UScheme::getDefault();
        for (int32 i = 0; i < columns; ++i)
        {
            const ASpeakerProperty* speaker = longer->getSpeaker(i);
            const int32 left = m + w / 2 + i * w;
            Veltraxon::String shortName;
            if (speaker) speaker->getShortName(shortName);
            shortName.toWideString();
            auto* label = new ULabel(URect(left, 0, left + 20, 20), shortName.text16(), 1, 1);
            if (scheme) label->setFont(scheme->getFont(UScheme::kSmallLabelFont));
            addView(label);
        }
    }
    // The pin picture stacks its frames vertically, so h is the height of one frame; the lower row
    // starts right below the upper one.
    const int32 h = pinPicture->getHeight() / kPinFrames;
    const int32 upperTop = showsLabels ? kLabelRow : 0;
    const int32 lowerTop = upperTop + h;
    for (int32 i = 0; i < columns; ++i)
    {
        const ASpeakerProperty* up = i < upperCount ? upperList->getSpeaker(i) : nullptr;
        const ASpeakerProperty* down = i < lowerCount ? lowerList->getSpeaker(i) : nullptr;
        // An implied source shows each existing upper speaker as connected here. An explicit
        // source is asked for its output connections only if it is itself a patcher; any other
        // kind has no records and shows kUnconnected.
        const int32 upperState =
            !up        ? kNoSpeaker
            : implicit ? kHereOnly
                       : patcherPinFrame(source->isA("QebOpPatcher")
                                             ? static_cast<QebOpPatcher*>(source)->getOutputConnections(*up)
                                             : nullptr,
                                         patcher, false, 0);
        // Lower frames come from the same picture, shifted by kLowerRow. Here implicit is passed
        // on, so that a record with another peer can still turn the pin into kHereAndElsewhere.
        const int32 lowerState =
            !down ? kLowerRow + kNoSpeaker
                  : patcherPinFrame(patcher->getInputConnections(*down), source, implicit, kLowerRow);
        const int32 left = m + w / 2 + i * w;
        // The view keeps the creation reference of both values and gives it up in releasePins. The
        // state is set before the display is made, so the pin starts with the right frame.
        upper[static_cast<size_t>(i)] = new UIntValue(0, kPinFrames - 1);
        upper[static_cast<size_t>(i)]->setValue(upperState);
        lower[static_cast<size_t>(i)] = new UIntValue(0, kPinFrames - 1);
        lower[static_cast<size_t>(i)]->setValue(lowerState);
        addView(new UPinDisplay(URect(left, upperTop, left + pinWidth, upperTop + h),
                                upper[static_cast<size_t>(i)], pinPicture));
        addView(new UPinDisplay(URect(left, lowerTop, left + pinWidth, lowerTop + h),
                                lower[static_cast<size_t>(i)], pinPicture));
    }
}

int32 QEBPatcherView::upperFrame(int32 column) const
{
    // Reads the frame the pin shows now; -1 means no such column, which no pin state can be
    // because the values start at 0.
    return column >= 0 && column < columns && upper[static_cast<size_t>(column)]
               ? upper[static_cast<size_t>(column)]->getValue()
               : -1;
}

int32 QEBPatcherView::lowerFrame(int32 column) const
{
    return column >= 0 && column < columns && lower[static_cast<size_t>(column)]
               ? lower[static_cast<size_t>(column)]->getValue()
               : -1;
}

// Works only for a controller that is a slot with a patcher. The result has no lock and no labels,
// and its pictures may be named in the view description.
UView* QEBPatcherView::makeSlotView(FViewNode* node, IController* controller)
{
    auto* slot = dynamic_cast<ASlot*>(controller);
    QebOpPatcher* patcher = slot ? slot->getPatcher() : nullptr;
    if (!node || !patcher) return nullptr;
    const auto picture = [node](const char8* key, const char8* fallback)
    {
        const char* named = node->getAttribute(key);
        // An empty attribute counts as a missing one and selects the fallback picture.
        return UGuiDescription::getBitmap(named && *named ? named : fallback);
    };
    // The editor's title names the plug-in the slot holds, else the slot.
    const PDevice* device = slot->getDevice();
    const Veltraxon::String& title = device ? device->getTitleString() : slot->getTitleString();
    Veltraxon::String named(title);
    named.toWideString();
    return new QEBPatcherView(node->getRect(), picture("bitmap", kSlotConnectorPicture),
                              picture("pins", kSlotPinPicture), patcher, nullptr, slot->getIndex(),
                              named.text16(), false);
}

QUIVRA_OPTIONAL_SEAM(qEBPatcherViewSetEditorOpenerSeam, "QEBPatcherView::setEditorOpener", "tessel_app");

void QEBPatcherView::setEditorOpener(EditorOpener opener)
{
    // The seam counts as installed only for a foreign opener; passing null or the default editor
    // restores the normal state.
    qEBPatcherViewSetEditorOpenerSeam.setInstalled(opener != nullptr && opener != &QEBPatcherEditor::run);
    gPatcherEditorOpener = opener ? opener : &QEBPatcherEditor::run;
}

bool QEBPatcherView::onMouseDown(const Veltraxon::Point& where)
{
    // Each path returns true, so a click is used up here even when it changes nothing.
    if (locked() || !patcher) return true;
    // Other modifiers are masked out, then the pairs are compared exactly. Holding all three keys
    // matches no pair and goes on as a plain click.
    const int32 keys = UController::instance().getModifiers() &
                       (UController::kShift | UController::kOption | UController::kCommand);
    if (keys == (UController::kOption | UController::kCommand))
    {
        patcher->resetToDefaultRouting();
        return true;
    }
    if (keys == (UController::kShift | UController::kCommand))
    {
        patcher->rotateRouting(-1, -1);
        return true;
    }
    if (keys == (UController::kShift | UController::kOption))
    {
        patcher->rotateRouting(1, 1);
        return true;
    }
    bool implicit = false;
    // An implied source does not open the editor: the patcher must have a source operator of its
    // own.
    if (opensEditor && UInputRouting::isDoubleClick() && patcher->getSourceOperator())
    {
        // The view may go with the patcher's next change: the call uses copies.
        QebOpPatcher* shown = patcher;
        UValue* lockValue = lock;
        const Veltraxon::String title = name;
        gPatcherEditorOpener(shown, lockValue, slotIndex, title.text16());
        return true;
    }
    if (!editsPins || !sourceOf(patcher, slotIndex, implicit)) return true;
    // The pins are the only sub-views but the labels: upper and lower of
    // each column in turn.
    int32 pin = 0;
    // Labels are skipped without counting, so pin / 2 is the column in the order rebuildPins adds
    // the displays. Pin 5, for example, is the lower pin of column 2. Both pins of a column toggle
    // the same input speaker.
    for (int32 i = 0; i < countSubViews(); ++i)
    {
        UView* child = getSubView(i);
        if (!child || !child->isA("UPinDisplay")) continue;
        if (child->getFrameRect().pointInside(where))
        {
            const ASpeakerArrangement* inputs = patcher->getInputArrangement(0);
            const ASpeakerProperty* speaker = inputs ? inputs->getSpeaker(pin / 2) : nullptr;
            // The speaker goes in as a copy because the arrangement may change during the call.
            // The change can also rebuild the pins and remove child, so the loop must end right
            // after it.
            if (speaker) patcher->toggleBypass(ASpeakerProperty(*speaker));
            return true;
        }
        ++pin;
    }
    return true;
}

// ---------------------------------------------------------------------------
// QEBPatcherEditor

namespace
{

int32 patcherEditorMetric(int32 which)
{
    // The dialog scheme comes first, then the default one; without either the metric is 0.
    UScheme* scheme = UModalDialog::getScheme();
    if (!scheme) scheme = UScheme::getDefault();
    return scheme ? scheme->getMetric(which) : 0;
}

} // namespace

QEBPatcherEditor::QEBPatcherEditor(QebOpPatcher* patcher, UValue* lock, int32 slotIndex,
                                   const char16* slotName)
    : UModalDialog(URect(0, 0, 100, 100), 0, nullptr), patcher(patcher), slotIndex(slotIndex),
      slotName(slotName ? slotName : u"")
{
    link = new UIntValue(0, 1);
    // Changes of link reach update() but match no case there; its value is only read when an arrow
    // is pressed.
    link->setController(this, kLinkTag, false);
    UBitmap* connector = UGuiDescription::getBitmap(kConnectorPicture);
    if (!connector) return;
    const int32 d0 = patcherEditorMetric(0), d1 = patcherEditorMetric(1), d2 = patcherEditorMetric(2);
    const int32 pictureWidth = connector->getWidth(), pictureHeight = connector->getHeight();
    // With d0 = 10, d1 = 20 and a 300 by 100 picture the dialog is 425 by 190. The frame then
    // spans 10 to 415 across and 10 to 150 down, the picture sits at 30 to 330 and 30 to 130, and
    // the arrows start at 350.
    setSize(Veltraxon::Point(5 * d0 + pictureWidth + 75, 7 * d0 + pictureHeight + d1));
    Veltraxon::String title;
    Veltraxon::String named(this->slotName);
    named.toWideString();
    // Slots are counted from 0 inside and from 1 in the title.
    title.printf(kPatcherEditorTitle.getText(), static_cast<int>(slotIndex + 1), named.text16());
    setTitle(title.text16());

    addView(new UFrame(URect(d0, d0, getWidth() - d0, getHeight() - d0 - (d0 + d1)), 2, nullptr));
    view = new QEBPatcherView(URect(3 * d0, 3 * d0, 3 * d0 + pictureWidth, 3 * d0 + pictureHeight), connector,
                              UGuiDescription::getBitmap(kPinPicture), patcher, lock, slotIndex,
                              this->slotName.text16(), true);
    // Turned off so that a double click inside the editor does not open a second one.
    view->setOpensEditor(false);
    view->setEditsPins(true);
    addView(view);
    addHelpButton(kHelpTopic);
    UPoint row;
    addButtons(kOkTag, kNoCancel, &row);

    // The tag is what update() tells the buttons apart by. The local reference to the value is
    // dropped once the button has been built with it.
    auto button = [this](const URect& frame, int32 tag, const char16* text)
    {
        auto* value = new UValue;
        value->setController(this, tag, false);
        auto* made = new UTextButton(frame, 0, value, text);
        value->releaseRef();
        addView(made);
        return made;
    };
    // Reset goes left of the row that addButtons reported, with a gap of d0: for row.x = 300, d0 =
    // 10 and d2 = 80 it spans 210 to 290 before sizeToFit.
    const int32 resetLeft = static_cast<int32>(row.x) - (d0 + d2);
    const int32 resetTop = static_cast<int32>(row.y);
    UTextButton* reset = button(URect(resetLeft, resetTop, resetLeft + d2, resetTop + d1), kResetTag,
                                kPatcherEditorReset.getText());
    reset->setAttachment(static_cast<uint16>(kAttachRight | kAttachBottom));
    reset->sizeToFit(0, 0);

    // Measured from top, the upper arrows take 0 to 20, the link box 29 to 49 and the lower arrows
    // 56 to 76.
    const int32 left = pictureWidth + 5 * d0, top = d0 + 35;
    button(URect(left, top, left + 20, top + 20), kUpperLeftTag, u"<");
    button(URect(left + 20, top, left + 40, top + 20), kUpperRightTag, u">");
    button(URect(left, top + 56, left + 20, top + 76), kLowerLeftTag, u"<");
    button(URect(left + 20, top + 56, left + 40, top + 76), kLowerRightTag, u">");
    auto* linkBox =
        new UCheckBox(URect(left, top + 29, left + 40, top + 49), link, kPatcherEditorLink.getText());
    linkBox->sizeToFit(0, 0);
    addView(linkBox);
}

QEBPatcherEditor::~QEBPatcherEditor()
{
    // The check box works on link, so the views go first. The controller is then cleared before
    // the release, so that a link still held elsewhere cannot report to a dead dialog.
    removeAllViews();
    if (link)
    {
        link->setController(nullptr, kLinkTag, false);
        link->releaseRef();
    }
}

void QEBPatcherEditor::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // Only values controlled by this dialog are handled here; everything else belongs to the base
    // class.
    if (!value || value->getOwner() != this)
    {
        UModalDialog::update(sender, message);
        return;
    }
    // A button value falling back to 0 ends here, so one press rotates only once.
    if (value->getValue() == 0) return;
    const bool linked = link && link->getValue() != 0;
    switch (value->getTag())
    {
    case kOkTag:
        setModalAnswer(kOkTag);
        close();
        break;
    case kUpperLeftTag:
        // The first argument moves the upper row, the second the lower. Linked, this is (-1, -1),
        // the same as a shift and command click on the view; unlinked, (-1, 0) leaves the lower
        // row alone.
        if (patcher) patcher->rotateRouting(-1, linked ? -1 : 0);
        break;
    case kUpperRightTag:
        if (patcher) patcher->rotateRouting(1, linked ? 1 : 0);
        break;
    case kLowerLeftTag:
        if (patcher) patcher->rotateRouting(linked ? -1 : 0, -1);
        break;
    case kLowerRightTag:
        if (patcher) patcher->rotateRouting(linked ? 1 : 0, 1);
        break;
    case kResetTag:
        if (patcher) patcher->resetToDefaultRouting();
        break;
    default:
        break;
    }
}

void QEBPatcherEditor::run(QebOpPatcher* patcher, UValue* lock, int32 slotIndex, const char16* slotName)
{
    auto* editor = new QEBPatcherEditor(patcher, lock, slotIndex, slotName);
    // The creation reference is kept across the modal run and released only after it returns.
    editor->runModal();
    editor->releaseRef();
}
