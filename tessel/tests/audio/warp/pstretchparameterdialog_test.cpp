// The "Advanced Warp Settings" dialog: its values, what it writes back, and
// "Advanced" of the stretch presets asking through it.

#include "audio/warp/pstretchparameterdialog.h"
#include "audio/warp/pstretchsetup.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uvaluebox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace
{

// Plays the user in every parameter dialog run during the scope, with the
// dialog installed as the presets' "Advanced".
class StretchDialogUser
{
public:
    using Play = std::function<void(PStretchParameterDialog&)>;
    // Both hooks are static, so the constructor swaps in its own and keeps the earlier ones for
    // the destructor. The dialog hook is swapped in the initialiser list, since the setter returns
    // the one it replaces.
    explicit StretchDialogUser(Play play)
        : play(std::move(play)),
          previousDialog(PStretchSetup::setParameterDialog(&PStretchParameterDialog::run))
    {
        previousRunner = UModalDialog::setRunner(
            [this](UModalDialog& shown)
            {
                runs++;
                // Another kind of modal dialog is counted in runs but not played.
                if (auto* dialog = dynamic_cast<PStretchParameterDialog*>(&shown))
                {
                    // Read before the play starts, because its edits would overwrite the values
                    // the dialog opened with.
                    openedAt[0] = dialog->getGrainSizeValue()->getValue();
                    openedAt[1] = dialog->getOverlapValue()->getValue();
                    openedAt[2] = dialog->getVarianceValue()->getValue();
                    // An empty play is allowed: the dialog is then opened, recorded and left
                    // without any input.
                    if (this->play) this->play(*dialog);
                }
                // The same 0 is returned after a confirmed and a cancelled play, so the outcome
                // has to come from the dialog's own state.
                return 0;
            });
    }
    ~StretchDialogUser()
    {
        UModalDialog::setRunner(std::move(previousRunner));
        PStretchSetup::setParameterDialog(previousDialog);
    }
    StretchDialogUser(const StretchDialogUser&) = delete;
    StretchDialogUser& operator=(const StretchDialogUser&) = delete;

    int32 runs = 0;
    int32 openedAt[3] = {-1, -1, -1};

private:
    Play play;
    PStretchSetup::ParameterDialog previousDialog;
    UModalDialog::Runner previousRunner;
};

// Grain size is passed as it is stored, the other two in percent: 30 and 50 stand for 0.3 and 0.5.
void stretchDialogEdit(PStretchParameterDialog& dialog, int32 grain, int32 overlap, int32 variance)
{
    dialog.getGrainSizeValue()->editValue(grain);
    dialog.getOverlapValue()->editValue(overlap);
    dialog.getVarianceValue()->editValue(variance);
}

void stretchDialogPress(PStretchParameterDialog& dialog, int32 tag)
{
    UControl* button = dialog.findControlByTag(tag);
    // A fatal assertion leaves just this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_NE(button, nullptr);
    // A press is an edit of the button's value to its maximum; no mouse event is involved.
    button->getValue()->editValue(button->getValue()->getMax());
}

// Preset 2 as a known start: grain size 7400, overlap 0.05 and variance 1.0. All three differ from
// what the plays enter, so a value that leaks through or is not taken over shows up.
StretchPresetValues stretchDialogPads()
{
    StretchPresetValues values;
    applyStretchPreset(values, 2);
    return values;
}

} // namespace

TEST(StretchParameterDialog, AdvancedCancelledInAnyWayChangesNothing)
{
    const std::function<void(PStretchParameterDialog&)> cancels[] = {
        [](PStretchParameterDialog& dialog)
        {
            // The edits come before the cancel on purpose. The dialog writes a field as soon as
            // its value changes, so cancelling has to leave the caller's values as they were and
            // not merely skip a final write.
            stretchDialogEdit(dialog, 1000, 30, 50);
            stretchDialogPress(dialog, UModalDialog::kCancelTag);
        },
        [](PStretchParameterDialog& dialog)
        {
            stretchDialogEdit(dialog, 1000, 30, 50);
            dialog.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
        },
        // Closed without a button: not a confirmation either.
        [](PStretchParameterDialog& dialog)
        {
            stretchDialogEdit(dialog, 1000, 30, 50);
            dialog.close();
        },
    };
    int32 index = 0;
    for (const auto& cancel : cancels)
    {
        SCOPED_TRACE(index++);
        StretchDialogUser user(cancel);
        StretchPresetValues values = stretchDialogPads();
        // Asking for preset 5 is what opens the dialog. A refusal returns false and keeps the old
        // preset number as well as the old values.
        EXPECT_FALSE(applyStretchPreset(values, 5));
        EXPECT_EQ(user.runs, 1);
        EXPECT_EQ(values.preset, 2);
        EXPECT_EQ(values.grainSize, 7400);
        // Plain equality is right here, since an untouched 0.05 has to come back bit for bit. The
        // confirmed case below compares with tolerance because its value is converted from
        // percent.
        EXPECT_EQ(values.overlap, 0.05);
        EXPECT_EQ(values.variance, 1.0);
    }
}

TEST(StretchParameterDialog, AdvancedConfirmedTakesTheEditedValues)
{
    const std::function<void(PStretchParameterDialog&)> confirms[] = {
        [](PStretchParameterDialog& dialog)
        {
            stretchDialogEdit(dialog, 1000, 30, 50);
            // The Return key and the OK button have to lead to the same result, so both plays are
            // checked against the same numbers.
            dialog.onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
        },
        [](PStretchParameterDialog& dialog)
        {
            stretchDialogEdit(dialog, 1000, 30, 50);
            stretchDialogPress(dialog, UModalDialog::kOkTag);
        },
    };
    for (const auto& confirm : confirms)
    {
        StretchDialogUser user(confirm);
        StretchPresetValues values = stretchDialogPads();
        EXPECT_TRUE(applyStretchPreset(values, 5));
        // The preset number changes to 5 along with the three values, but only after a
        // confirmation.
        EXPECT_EQ(values.preset, 5);
        EXPECT_EQ(values.grainSize, 1000);
        EXPECT_DOUBLE_EQ(values.overlap, 0.3);
        EXPECT_DOUBLE_EQ(values.variance, 0.5);
    }
}

TEST(StretchParameterDialog, OpensAtTheValuesInTruncatedPercent)
{
    struct Case
    {
        int32 grainSize;
        double overlap;
        double variance;
        int32 grainShown, overlapShown, varianceShown;
    };
    // Grain size is shown unchanged; the other two are multiplied by 100, cut to a whole number
    // and then held in range. In the last case 100 is raised to 222, 0.9 becomes 90 and is held at
    // 50, and 1.5 becomes 150 and is held at 100.
    const Case cases[] = {
        {1740, 0.14, 0.3, 1740, 14, 30},
        {300, 0.2, 0.8, 300, 20, 80},
        // 0.29 × 100 lies just below 29; 0.57 × 100 just above 56.
        {4250, 0.29, 0.57, 4250, 28, 56},
        // Out of the dialog's ranges: held at its ends.
        {100, 0.9, 1.5, 222, 50, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.grainSize);
        StretchDialogUser user(nullptr);
        StretchPresetValues values;
        values.grainSize = c.grainSize;
        values.overlap = c.overlap;
        values.variance = c.variance;
        // The result is ignored because nobody confirms; the values recorded at opening are what
        // counts.
        applyStretchPreset(values, 5);
        EXPECT_EQ(user.openedAt[0], c.grainShown);
        EXPECT_EQ(user.openedAt[1], c.overlapShown);
        EXPECT_EQ(user.openedAt[2], c.varianceShown);
    }
}

TEST(StretchParameterDialog, EachChangeWritesItsFieldAtOnce)
{
    int32 grain = 1740;
    double overlap = 0.14;
    double variance = 1.0;
    // The dialog writes through these pointers, so the three variables have to outlive it. It is
    // released at the end of the test, while they are still in scope.
    auto* dialog = new PStretchParameterDialog(&grain, &overlap, &variance);
    EXPECT_EQ(dialog->getGrainSizeValue()->getTag(), PStretchParameterDialog::kGrainSizeTag);
    EXPECT_EQ(dialog->getOverlapValue()->getTag(), PStretchParameterDialog::kOverlapTag);
    EXPECT_EQ(dialog->getVarianceValue()->getTag(), PStretchParameterDialog::kVarianceTag);
    // Writing on opening would lose precision: an overlap of 0.29 is shown as 28 and would come
    // back as 0.28.
    EXPECT_EQ(overlap, 0.14) << "opening writes nothing";

    dialog->getOverlapValue()->editValue(25);
    // 25 percent is stored as 25 / 100, and the checks below show that the other two fields are
    // left alone.
    EXPECT_DOUBLE_EQ(overlap, 0.25);
    EXPECT_EQ(grain, 1740);
    EXPECT_EQ(variance, 1.0);
    dialog->getGrainSizeValue()->editValue(9000);
    // The value is held at its limit before it is written, so the field never sees 9000.
    EXPECT_EQ(grain, 7500) << "the range's end";
    dialog->getVarianceValue()->editValue(0);
    EXPECT_EQ(variance, 0.0);
    // The fields have changed by now although nothing was confirmed, so written fields are no sign
    // of a confirmation; isCancelled() is.
    EXPECT_TRUE(dialog->isCancelled()) << "nothing confirmed yet";
    dialog->release();
}

TEST(StretchParameterDialog, WithoutAUserTheRunIsRefused)
{
    // Headless and without a runner the modal loop gives up at once: that is
    // no confirmation.
    PStretchSetup::ParameterDialog before = PStretchSetup::setParameterDialog(nullptr);
    // The hook was cleared just above, so the function found in it at the end can only have come
    // from this call.
    PStretchParameterDialog::install();
    StretchPresetValues values = stretchDialogPads();
    EXPECT_FALSE(applyStretchPreset(values, 5));
    EXPECT_EQ(values.grainSize, 7400);
    EXPECT_EQ(values.preset, 2);
    // Does two jobs: puts the earlier dialog back and checks, from the one it replaces, that
    // install() had set the run function.
    EXPECT_EQ(PStretchSetup::setParameterDialog(before), &PStretchParameterDialog::run);
}

TEST(StretchParameterDialog, EachValueHasALabelledRowWithItsUnit)
{
    int32 grain = 1740;
    double overlap = 0.14;
    double variance = 0.3;
    auto* dialog = new PStretchParameterDialog(&grain, &overlap, &variance);
    ASSERT_NE(dialog->getRowFrame(), nullptr);
    struct Row
    {
        UIntValue* value;
        const char16* label;
        const char16* shown;
        const char16* unit;
    };
    // A null unit means that no view may stand to the right of the box, as for the grain size.
    const Row rows[] = {
        {dialog->getGrainSizeValue(), u"Grainsize", u"1740", nullptr},
        {dialog->getOverlapValue(), u"Overlap", u"14", u"%"},
        {dialog->getVarianceValue(), u"Variance", u"30", u"%"},
    };
    auto textOf = [](UView* view)
    {
        const char16* text = view->getTitle().text16();
        // A view without a title can give a null text, which would not be valid for building a
        // string.
        return std::u16string(text ? text : u"");
    };
    for (const Row& row : rows)
    {
        // Copies the label character by character into a narrow string for the trace, which works
        // because the labels are plain ASCII.
        SCOPED_TRACE(std::string(row.label, row.label + std::char_traits<char16>::length(row.label)));
        // The row: the label left of the box, the unit right of it, on one line.
        UValueBox* box = nullptr;
        UView* label = nullptr;
        UView* unit = nullptr;
        // The box is found by the value object it shows, not by its position, so the order of the
        // rows does not matter.
        for (UView* child : dialog->getRowFrame()->subViews())
            if (auto* candidate = dynamic_cast<UValueBox*>(child);
                candidate && candidate->getValue() == row.value)
                box = candidate;
        ASSERT_NE(box, nullptr);
        for (UView* child : dialog->getRowFrame()->subViews())
        {
            // Views with the same top edge as the box count as its row. Within it a view that ends
            // at or before the box's left edge is the label, and one that starts at or after its
            // right edge is the unit.
            if (child == box || child->getFrameRect().top != box->getFrameRect().top) continue;
            if (child->getFrameRect().right <= box->getFrameRect().left) label = child;
            if (child->getFrameRect().left >= box->getFrameRect().right) unit = child;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(textOf(label), row.label);
        if (row.unit)
        {
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(textOf(unit), row.unit);
        }
        else
        {
            EXPECT_EQ(unit, nullptr);
        }
        Veltraxon::String shown;
        box->getText(shown);
        // The box's own text is the bare number; the percent sign is a separate view.
        EXPECT_EQ(std::u16string(shown.text16() ? shown.text16() : u""), row.shown);
    }
    // The buttons lie below the rows.
    ASSERT_NE(dialog->getButtonRow(), nullptr);
    EXPECT_GE(dialog->getButtonRow()->getParent()->getFrameRect().top,
              dialog->getRowFrame()->getFrameRect().bottom);
    dialog->release();
}
