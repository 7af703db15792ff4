#pragma once
// PMidiOptionWindow, the program's window of a MIDI function's option dialog
// (Transpose, Velocity, Delete Notes, Dissolve Part, MIDI merge): a modal
// dialog built from the controls the dialog describes, one row each (or two
// side by side), with OK, Cancel and the dialog's help button. The window is
// the controller of the dialog's values while it runs: every edit goes on to
// the dialog's `update`, and the labels are read again afterwards, since a
// dialog may change them (the velocity type relabels its boxes). The dialog
// decides when it is done (OK and Cancel close it); the window then closes.
// A length bar spans the bar, two or four bars, the least that holds the
// length it opens with.
// The first value box the user can edit has the keyboard when the window
// opens, so a typed number replaces its value, and Return takes it and OKs.
// Installed at start-up as the option dialogs' runner.

#include "gui/dialogs/umodaldialog.h"
#include "midi/dialogs/pmidioptiondialogs.h"

#include <vector>

class ULabel;

class PMidiOptionWindow : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PMidiOptionWindow, UModalDialog)

    explicit PMidiOptionWindow(PMidiOptionDialog& dialog);
    PMidiOptionWindow(const PMidiOptionWindow&) = delete;
    PMidiOptionWindow& operator=(const PMidiOptionWindow&) = delete;
    // Hands the values back without a controller.
    ~PMidiOptionWindow() override;
    CmObject* clone() const override { return nullptr; }

    // Value edits and the buttons.
    void update(CmObject* sender, int32 message) override;
    using UModalDialog::update;

    // The label views of the described controls, in their order (null for
    // a control without one), and the unit texts after value boxes.
    ULabel* getLabel(int32 index) const;
    int32 countControls() const { return static_cast<int32>(controls.size()); }

    // The runner: the dialog in a window, modally.
    static void run(PMidiOptionDialog& dialog);
    static void install();

private:
    void build();
    void refreshLabels();

    PMidiOptionDialog& dialog;
    std::vector<PMidiOptionDialog::Control> controls;
    std::vector<ULabel*> labels;
    std::vector<ULabel*> units;
    std::vector<UValue*> bound;
    bool closing = false;
};
