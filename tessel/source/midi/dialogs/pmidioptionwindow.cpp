/*
 * Turns the control list of a PMidiOptionDialog into a modal window and plays the user for that
 * dialog. `install` hands `run` to the dialog class as its runner; `run` creates a window, whose
 * constructor builds the views, and keeps it modal until it closes. Meanwhile the window is the
 * controller of the dialog's values, so edits arrive in `update`, go on to the dialog and come
 * back as fresh label texts. OK and Cancel take the same path, and the window closes once the
 * dialog reports itself closed.
 */
#include "midi/dialogs/pmidioptionwindow.h"

#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uradiogroup.h"
#include "gui/controls/uvaluebox.h"
#include "gui/schemes/uscheme.h"
#include "midi/views/pbarrange.h"

#include <algorithm>

namespace
{

FInitializer gOptionWindowInstall(&PMidiOptionWindow::install, "PMidiOptionWindow");

// The parts of a row's cell: a value box's label takes the left half, the
// box the next 60 pixels, its unit text what is left; an option menu's
// label takes two fifths.
constexpr int32 kOptionWindowBoxWidth = 60;
constexpr int32 kOptionWindowUnitWidth = 24;

// Null and "" both count as no text; an option menu without a label then gets the whole cell.
bool optionWindowEmpty(const char16* text)
{
    return !text || !*text;
}

} // namespace

// The height of 100 is provisional: `build` sets the real frame once the rows are counted. The
// dialog is held by reference and must outlive the window.
PMidiOptionWindow::PMidiOptionWindow(PMidiOptionDialog& dialog)
    : UModalDialog(Veltraxon::Rect(0, 0, dialog.getWindowWidth(), 100), static_cast<int32>(kReturnConfirms),
                   dialog.getTitle()),
      dialog(dialog)
{
    build();
}

// The bound values belong to the dialog and can change after the window is gone, so each gives up
// its controller here but keeps its tag.
PMidiOptionWindow::~PMidiOptionWindow()
{
    for (UValue* value : bound)
        value->setController(nullptr, value->getTag(), false);
}

void PMidiOptionWindow::build()
{
    // `labels` and `units` run parallel to `controls`, with null where a control has no such text;
    // `refreshLabels` relies on the shared index.
    dialog.describe(controls);
    labels.assign(controls.size(), nullptr);
    units.assign(controls.size(), nullptr);
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
    const int32 rowHeight = scheme ? std::max(scheme->getMetric(UScheme::kDataFieldHeight),
                                              scheme->getMetric(UScheme::kCheckBoxHeight))
                                   : 20;
    const int32 width = dialog.getWindowWidth();
    int32 rows = 0;
    // The highest row number counts, not the number of controls, so a row left out still takes up
    // space.
    for (const PMidiOptionDialog::Control& control : controls)
        rows = std::max(rows, control.row + 1);
    auto rowHasTwo = [&](int32 row)
    {
        return std::any_of(controls.begin(), controls.end(),
                           [row](const PMidiOptionDialog::Control& c)
                           { return c.row == row && c.column > 0; });
    };
    // With width 300, margin 4 and row height 20, a lone control spans x 4 to 296; in a shared row
    // column 0 spans 4 to 148 and column 1 spans 152 to 296. Row 2 starts at y = 4 + 2 * 24 = 52.
    auto cellOf = [&](const PMidiOptionDialog::Control& control)
    {
        const int32 top = margin + control.row * (rowHeight + margin);
        const int32 inner = width - 2 * margin;
        if (!rowHasTwo(control.row)) return URect(margin, top, margin + inner, top + rowHeight);
        const int32 half = (inner - margin) / 2;
        const int32 left = margin + (control.column > 0 ? half + margin : 0);
        return URect(left, top, left + half, top + rowHeight);
    };

    // Radio buttons of one index value make one group over their rows.
    std::vector<std::pair<UValue*, URadioGroup*>> groups;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const PMidiOptionDialog::Control& control = controls[i];
        // A control without a value gets no view, though its row still counts towards the height.
        if (!control.value) continue;
        const URect cell = cellOf(control);
        const char16* label = control.label ? control.label : u"";
        switch (control.kind)
        {
        case PMidiOptionDialog::Control::kCheckBox:
            addView(new UCheckBox(cell, control.value, label));
            break;
        case PMidiOptionDialog::Control::kRadioButton:
        {
            URadioGroup* group = nullptr;
            for (auto& [value, made] : groups)
                if (value == control.value) group = made;
            if (!group)
            {
                // Over every row of this value's buttons.
                int32 last = control.row;
                // The group's area is fixed when it is created at its first button, so the later
                // buttons are looked up ahead to find the last row.
                for (const PMidiOptionDialog::Control& other : controls)
                    if (other.kind == control.kind && other.value == control.value)
                        last = std::max(last, other.row);
                const URect area(cell.left, cell.top, cell.right,
                                 margin + last * (rowHeight + margin) + rowHeight);
                group = new URadioGroup(area, nullptr, control.value, URadioGroup::kRespectValue);
                groups.push_back({control.value, group});
                addView(group);
            }
            // The members take their places in the order of their choices.
            auto* button = new URadioButton(URect(0, cell.top - group->getFrameRect().top, cell.getWidth(),
                                                  cell.top - group->getFrameRect().top + rowHeight),
                                            nullptr, label);
            // The position in the group is what gets compared with the value below; `choice` is
            // not read for radio buttons. A dialog must therefore describe them in ascending order
            // from choice 0.
            group->addView(button);
            // The button just added is the last member; enabling works on that member alone, so
            // one choice can be off while its neighbour stays selectable.
            if (UValue* member = group->getMember(group->countMembers() - 1))
                member->setEnabled(control.enabled);
            break;
        }
        case PMidiOptionDialog::Control::kOptionMenu:
        {
            URect menu = cell;
            if (!optionWindowEmpty(label))
            {
                const int32 split = cell.left + cell.getWidth() * 2 / 5;
                labels[i] = new ULabel(URect(cell.left, cell.top, split, cell.bottom), label);
                addView(labels[i]);
                menu.left = split;
            }
            addView(new UOptionMenu(menu, control.value, 0));
            break;
        }
        case PMidiOptionDialog::Control::kBarRange:
        {
            // The bar's span becomes the value's maximum: the smallest span
            // that holds the stored length keeps it.
            int32 mode = PBarRange::kBar;
            // The search ends at kFourBars even when the value is longer.
            while (mode < PBarRange::kFourBars && control.value->getValue() > PBarRange::spanOf(mode, 4, 4))
                ++mode;
            addView(new PBarRange(cell, control.choice, control.value, mode, nullptr));
            break;
        }
        case PMidiOptionDialog::Control::kValueBox:
        {
            const int32 split = cell.left + cell.getWidth() / 2;
            labels[i] = new ULabel(URect(cell.left, cell.top, split, cell.bottom), label);
            addView(labels[i]);
            // In a full row of a 300 pixel window with margin 4, the split is at 150, the box ends
            // at 210 and the unit runs from 212 to 236.
            const int32 boxRight = std::min(split + kOptionWindowBoxWidth, static_cast<int32>(cell.right));
            auto* box = new UValueBox(URect(split, cell.top, boxRight, cell.bottom), control.value,
                                      UValueBox::kFramed);
            addView(box);
            // The program's value boxes step when clicked and take no focus
            // by themselves: the first one the user can edit takes the typing.
            if (!getInitialFocus() && control.value->isEnabled()) setInitialFocus(box);
            // Made even for an empty unit, since the dialog may supply a text later.
            units[i] = new ULabel(URect(boxRight + margin / 2, cell.top,
                                        boxRight + margin / 2 + kOptionWindowUnitWidth, cell.bottom),
                                  control.unit ? control.unit : u"");
            addView(units[i]);
            break;
        }
        }
        // Radio buttons share one value, which is bound once. `update` also uses this list to tell
        // the dialog's values from the window's own buttons.
        if (std::find(bound.begin(), bound.end(), control.value) == bound.end())
        {
            control.value->setController(this, control.value->getTag(), false);
            bound.push_back(control.value);
        }
    }
    // The members show the choice the dialog starts with.
    for (auto& [value, group] : groups)
        for (int32 i = 0; i < group->countMembers(); ++i)
            if (UValue* member = group->getMember(i))
                member->setValue(i == value->getValue() ? member->getMax() : member->getMin());
    const int32 buttonHeight = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 20;
    setFrameRect(URect(0, 0, width, margin + rows * (rowHeight + margin) + buttonHeight + 3 * margin), false);
    addButtons(kOkTag, kCancelTag);
    addHelpButton(dialog.getHelpTopic());
}

ULabel* PMidiOptionWindow::getLabel(int32 index) const
{
    return index >= 0 && index < countControls() ? labels[static_cast<size_t>(index)] : nullptr;
}

// Describes the dialog again and takes over the texts only; positions and `enabled` are read once,
// in `build`. Controls are matched by index, so `describe` must keep their order.
void PMidiOptionWindow::refreshLabels()
{
    std::vector<PMidiOptionDialog::Control> now;
    dialog.describe(now);
    for (size_t i = 0; i < now.size() && i < controls.size(); ++i)
    {
        if (labels[i] && now[i].label) labels[i]->setTitle(now[i].label);
        if (units[i] && now[i].unit) units[i]->setTitle(now[i].unit);
    }
}

void PMidiOptionWindow::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue"))
    {
        UModalDialog::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    // The tag alone does not decide: a dialog value that happened to carry tag 1 would still be in
    // `bound` and not count as a button.
    const bool button = std::find(bound.begin(), bound.end(), value) == bound.end();
    if (button && tag != kOkTag && tag != kCancelTag)
    {
        UModalDialog::update(sender, message);
        return;
    }
    // A button's press arrives both as its edit and as its change.
    if (closing) return;
    // The dialog decides whether a press ends it; if it stays open, the window does too and only
    // the labels are refreshed.
    dialog.update(value);
    if (dialog.isClosed())
    {
        closing = true;
        // Only an OK button answers OK; a dialog closed by a change of one of its own values
        // answers Cancel.
        setModalAnswer(tag == kOkTag && button ? kOkTag : kCancelTag);
        close();
        return;
    }
    refreshLabels();
}

// The modal answer is not needed here, as the dialog has already received the tag through its own
// `update`.
void PMidiOptionWindow::run(PMidiOptionDialog& dialog)
{
    auto* window = new PMidiOptionWindow(dialog);
    window->runModal();
    window->release();
}

void PMidiOptionWindow::install()
{
    PMidiOptionDialog::setRunner(&PMidiOptionWindow::run);
}
