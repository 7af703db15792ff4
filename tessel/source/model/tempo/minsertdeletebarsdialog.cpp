/*
 * Lets the user pick a start bar, a number of bars and a signature, and passes them to
 * MBarsOperation as one of four operations. The constructor builds the values and presets them
 * from the transport. Edits arrive in valueChanged, which corrects the start bar, the count and
 * the bar after the range with quiet sets, so that its corrections do not come back as edits. run
 * turns the displayed bar number into a zero-based index. Values are reached by index, so they
 * have to be added in the order of the Index enum.
 */
#include "model/tempo/minsertdeletebarsdialog.h"

#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "model/editing/meditunit.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mbarsoperation.h"
#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transport/values/ttransportdisplayhost.h"

#include <algorithm>

namespace
{

// Half the int32 range leaves room to add a count or an offset to the result without overflow.
int32 clampNumber(int64 number)
{
    return static_cast<int32>(std::clamp<int64>(number, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace

InsertDeleteBarsDialog::InsertDeleteBarsDialog(MSignatureTrackEvent* track, MEditUnit* editUnit)
    : UDialogController("InsertDeleteBarsDialog", MEditUnit::toObject(editUnit)), track(track)
{
    if (TTransportDisplayHost* host = TTransportDisplayHost::get()) barOffset = host->getDisplayBarOffset();
    MRoot* root = track && track->getSignatureNode() ? track->getSignatureNode()->getRoot() : nullptr;
    MTempoTrackEvent* tempo = root ? root->getTempoTrackEvent() : nullptr;
    auto barNumberAt = [&](double ppq)
    {
        Veltraxon::BarBeatPosition info;
        return track && track->getBarInfo(ppq, info) ? clampNumber(info.bar + 1 + barOffset) : barOffset + 1;
    };
    // The lambda reads barOffset, so the offset has to be fetched before this first call. The
    // result is the number of the bar that holds the project end, and at least 1.
    if (root && tempo) projectBarEnd = std::max(1, barNumberAt(tempo->secondsToPpq(root->getEnd())));

    // The start bar can go up to projectBarEnd and the count up to 500, so the bar after the range
    // can reach their sum: with the end at 120, 120 + 500 = 620.
    const int32 maxBar = projectBarEnd + kMaxBars;
    addValue(new UIntValue(barOffset + 1, maxBar), "barposition");
    addValue(new UValue, "insert");
    addValue(new UValue, "delete");
    addValue(new UValue, "reinterpret");
    addValue(new UValue, "replace");
    auto* count = new UIntValue(1, kMaxBars);
    count->setValue(1);
    addValue(count, "barstoprocess");
    addValue(new TSignatureValue, "signature");
    addValue(new UValue, "exit");
    addValue(new UIntValue(1, maxBar), "barposition2");
    auto* end = new UIntValue(1, maxBar);
    end->setDisplayOnly(true);
    addValue(end, "projectbarend");
    auto* operation = new UStringListValue;
    for (const char16* text : {u"Insert Bars", u"Delete Bars", u"Reinterpret Bars", u"Replace Bars"})
        operation->appendString(UTranslator::global()->translate(text));
    addValue(operation, "operation");
    addValue(new UValue, "process");

    if (!editUnit || editUnit->getAvailability() == 0 || !track) return;
    TGTransport* transport = TGTransport::getGlobal();
    const double position = transport ? transport->getPositionPpq() : 0.0;
    const int32 bar = barNumberAt(position);
    setQuietly(intValue(kBarPosition), bar);
    if (transport)
    {
        const double left = transport->getLeftLocator().convertTo(transport->getMusicalDomain());
        const double right = transport->getRightLocator().convertTo(transport->getMusicalDomain());
        // The count is preset only while the position lies inside the locators. From bar 5 with
        // the right locator in bar 9 it becomes 9 - 5 = 4, so bar 9 itself is left out.
        if (position >= left && position < right)
            setQuietly(intValue(kBarsToProcess), barNumberAt(right) - bar);
    }
    setQuietly(intValue(kProjectBarEnd), projectBarEnd);
    // The quiet sets above trigger nothing, so this direct call limits the bar to the project end
    // and fills in the signature and the second position.
    valueChanged(kBarPosition, intValue(kBarPosition));
}

UIntValue* InsertDeleteBarsDialog::intValue(int32 index) const
{
    return static_cast<UIntValue*>(getValueAt(index));
}

TSignatureValue* InsertDeleteBarsDialog::signature() const
{
    return static_cast<TSignatureValue*>(getValueAt(kSignature));
}

// The menu order differs from the numeric order of the operations, hence the table. An entry
// outside 0 to 3 gives -1, which run ignores.
int32 InsertDeleteBarsDialog::operationOfEntry(int32 entry)
{
    constexpr int32 operations[] = {MBarsOperation::kInsert, MBarsOperation::kDelete,
                                    MBarsOperation::kReinterpret, MBarsOperation::kReplace};
    return entry >= 0 && entry < 4 ? operations[entry] : -1;
}

void InsertDeleteBarsDialog::showSignatureAt(int32 barNumber)
{
    if (!track) return;
    Veltraxon::BarBeatPosition info;
    // Undoes the numbering of barNumberAt: bar number 5 with an offset of 2 is index 5 - 1 - 2 =
    // 2. Without bar info the signature shown stays as it was.
    if (!track->getBarInfo(track->barToPpq(barNumber - 1 - barOffset, 0, 0.0), info)) return;
    TSignatureValue* value = signature();
    const bool notify = value->isNotifyEnabled();
    value->enableNotify(false);
    value->setRational(info.numerator, info.denominator);
    value->enableNotify(notify);
}

void InsertDeleteBarsDialog::valueChanged(int32 index, UValue* value)
{
    UIntValue* position = intValue(kBarPosition);
    UIntValue* count = intValue(kBarsToProcess);
    UIntValue* position2 = intValue(kBarPosition2);
    switch (index)
    {
    case kBarPosition:
        if (position->getValue() >= projectBarEnd) setQuietly(position, projectBarEnd);
        showSignatureAt(position->getValue());
        setQuietly(position2, position->getValue() + count->getValue());
        break;
    case kBarsToProcess:
        setQuietly(position2, position->getValue() + count->getValue());
        break;
    case kBarPosition2:
    {
        // With the start at 10 and a maximum count of 500, an entry is held between 11 and 510. An
        // entry of 14 then gives a count of 14 - 10 = 4.
        int32 after = position2->getValue();
        if (after <= position->getValue()) after = position->getValue() + 1;
        if (after >= position->getValue() + count->getMax()) after = position->getValue() + count->getMax();
        setQuietly(position2, after);
        setQuietly(count, after - position->getValue());
        break;
    }
    case kProjectBarEnd:
        setQuietly(intValue(kProjectBarEnd), projectBarEnd);
        break;
    case kOperation:
        signature()->setEnabled(operationOfEntry(value->getValue()) != MBarsOperation::kDelete);
        break;
    case kInsert:
    case kDelete:
    case kReplace:
    case kReinterpret:
    {
        // Only a nonzero value starts the operation; a button going back to 0 does nothing.
        if (value->getValue() == 0) break;
        const int32 operation = index == kInsert    ? MBarsOperation::kInsert
                                : index == kDelete  ? MBarsOperation::kDelete
                                : index == kReplace ? MBarsOperation::kReplace
                                                    : MBarsOperation::kReinterpret;
        run(operation);
        break;
    }
    case kProcess:
        if (value->getValue() != 0) run(operationOfEntry(getValueAt(kOperation)->getValue()));
        break;
    case kExit:
        close();
        break;
    default:
        break;
    }
}

void InsertDeleteBarsDialog::run(int32 operation)
{
    if (operation < 0) return;
    MBarsOperation::run(track, intValue(kBarPosition)->getValue() - 1 - barOffset,
                        intValue(kBarsToProcess)->getValue(), operation, signature()->getNumerator(),
                        signature()->getDenominator());
}
