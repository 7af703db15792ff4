#pragma once
// PStretchParameterDialog, "Advanced Warp Settings": grain size, overlap and
// variance of the grain stream set by hand. Each value writes its field on
// every change, which is why callers hand it a copy; only a confirmed run
// counts. One row per value in a frame: a label, a value box and, for the
// fractions, "%"; the standard buttons below.

#include "gui/dialogs/umodaldialog.h"

class PStretchSetup;
class UIntValue;

class PStretchParameterDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PStretchParameterDialog, UModalDialog)

    static constexpr int32 kGrainSizeTag = 10;
    static constexpr int32 kOverlapTag = 11;
    static constexpr int32 kVarianceTag = 12;

    // The fields it edits; overlap and variance show in percent, truncated
    // toward zero.
    PStretchParameterDialog(int32* grainSize, double* overlap, double* variance);
    PStretchParameterDialog(const PStretchParameterDialog&) = delete;
    PStretchParameterDialog& operator=(const PStretchParameterDialog&) = delete;
    ~PStretchParameterDialog() override;
    CmObject* clone() const override { return nullptr; }

    // Edits write their field; OK closes, Cancel marks the run cancelled and
    // closes.
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;

    // True unless OK closed the dialog: Cancel, Escape, a closed window and a
    // run that could not show all count as cancelled.
    bool isCancelled() const { return cancelled || getModalAnswer() != kOkTag; }

    UIntValue* getGrainSizeValue() const { return grainSizeValue; }
    UIntValue* getOverlapValue() const { return overlapValue; }
    UIntValue* getVarianceValue() const { return varianceValue; }
    // The frame of the rows.
    UView* getRowFrame() const { return rowFrame; }

    // Runs the dialog modally on the setup's grain size, overlap and
    // variance; false when not confirmed. The stretch setup's "Advanced"
    // asks through this (installed at start-up).
    static bool run(PStretchSetup& setup);
    // Makes run the stretch setup's parameter dialog (the start-up hook).
    static void install();

private:
    UIntValue* makeValue(int32 minimum, int32 maximum, int32 initial, int32 tag);
    void addRows();

    int32* grainSize;
    double* overlap;
    double* variance;
    UIntValue* grainSizeValue = nullptr;
    UIntValue* overlapValue = nullptr;
    UIntValue* varianceValue = nullptr;
    UView* rowFrame = nullptr;
    bool cancelled = false;
    bool closing = false;
};
