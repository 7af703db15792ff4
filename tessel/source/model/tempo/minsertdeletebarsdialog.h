#pragma once
// InsertDeleteBarsDialog: the Process Bars dialog. It inserts, deletes,
// replaces or reinterprets a number of bars at a bar of the project with a
// signature chosen in it (MBarsOperation). Bar numbers are bar indices + 1 +
// the transport's bar-number offset. The values keep each other in their
// ranges: "barposition2" (the bar after the last one processed) follows
// "barposition" + "barstoprocess", and the count follows "barposition2".

#include "gui/dialogs/udialogcontroller.h"

class MEditUnit;
class MSignatureTrackEvent;
class TSignatureValue;
class UIntValue;
class UStringListValue;

class InsertDeleteBarsDialog : public UDialogController
{
    CM_DECLARE_CLASS_IDENTITY(InsertDeleteBarsDialog, UDialogController)

    // The indices of the values.
    enum Index : int32
    {
        kBarPosition = 0,
        kInsert = 1,
        kDelete = 2,
        kReinterpret = 3,
        kReplace = 4,
        kBarsToProcess = 5,
        kSignature = 6,
        kExit = 7,
        kBarPosition2 = 8,
        kProjectBarEnd = 9,
        kOperation = 10,
        kProcess = 11,
    };
    static constexpr int32 kMaxBars = 500;

    // Filled from the transport position when the edit unit is available;
    // neither is held.
    InsertDeleteBarsDialog(MSignatureTrackEvent* track, MEditUnit* editUnit);

    void valueChanged(int32 index, UValue* value) override;

    int32 getBarNumberOffset() const { return barOffset; }
    int32 getProjectBarEnd() const { return projectBarEnd; }
    // The operation of the "operation" menu entry: Insert 0, Delete 1,
    // Reinterpret 3, Replace 2.
    static int32 operationOfEntry(int32 entry);

private:
    UIntValue* intValue(int32 index) const;
    TSignatureValue* signature() const;
    // The signature in force at a bar number goes to "signature".
    void showSignatureAt(int32 barNumber);
    void run(int32 operation);

    MSignatureTrackEvent* track;
    int32 barOffset = 0;
    int32 projectBarEnd = 1;
};
