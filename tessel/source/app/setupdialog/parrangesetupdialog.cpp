/*
 * Lays out the project setup dialog from a table of captions and value names and passes its two
 * button answers on. The constructor makes the controller first, because buildContent looks up
 * each row's value there and binds a control to it. The controls then work on the controller's
 * values, and the document is written when update sees the OK tag and calls apply. Cancel closes
 * without that call. The destructor gives up the dialog's reference to the controller.
 */
#include "app/setupdialog/parrangesetupdialog.h"

#include "app/setupdialog/parrangesetupcontroller.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/ttimecontrol.h"

#include <algorithm>
#include <vector>

namespace
{

UTranslatedString setupDialogTitle(u"Project Setup");
UTranslatedString setupStartCaption(u"Start Position");
UTranslatedString setupLengthCaption(u"Length");
UTranslatedString setupFrameRateCaption(u"Frame Rate");
UTranslatedString setupFormatCaption(u"Display Format");
UTranslatedString setupOffsetCaption(u"Display Offset");
UTranslatedString setupRateCaption(u"Sample Rate");
UTranslatedString setupSizeCaption(u"Record Format");
UTranslatedString setupFileTypeCaption(u"Record File Type");
UTranslatedString setupPanCaption(u"Stereo Pan Law");

// One row of the table: the name looks the value up in the controller, and a name the controller
// doesn't know drops the row.
struct SetupDialogRow
{
    const UTranslatedString* caption;
    const char8* value;
    // True picks a time control and an unchecked cast to TTimeValueBase, so set it only for names
    // whose value really is of that type.
    bool time;
};

} // namespace

PArrangeSetupDialog::PArrangeSetupDialog(PArrangement* document)
    : UModalDialog(URect(0, 0, kWidth, kHeight), 0, setupDialogTitle.getText()), document(document),
      controller(new PArrangeSetupController(document))
{
    buildContent();
}

PArrangeSetupDialog::~PArrangeSetupDialog()
{
    if (controller) controller->releaseRef();
}

void PArrangeSetupDialog::buildContent()
{
    // Without any scheme the fixed numbers 8, 20 and 36 stand in for the metrics, so the layout
    // still works.
    const UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 8;
    const int32 rowHeight = scheme ? scheme->getMetric(UScheme::kDataFieldHeight) : 20;
    const std::vector<std::vector<SetupDialogRow>> frames = {
        {{&setupStartCaption, "start", true}, {&setupLengthCaption, "length", true}},
        {{&setupFrameRateCaption, "framerate", false}},
        {{&setupFormatCaption, "timeformat", false}, {&setupOffsetCaption, "displayoffset", true}},
        {{&setupRateCaption, "samplerate", false},
         {&setupSizeCaption, "samplesize", false},
         {&setupFileTypeCaption, "recordfiletype", false},
         {&setupPanCaption, "panlaw", false}},
    };
    // Every frame as wide as the widest row; each row a caption and its
    // control.
    const int32 frameWidth = margin + kCaptionWidth + kControlWidth + margin;
    int32 top = margin;
    for (const auto& rows : frames)
    {
        // Rows are counted before the frame is made, because its height depends on how many values
        // exist. With margin 8 and row height 20, two rows give 8 + 2 * (20 + 4) + 4 = 60.
        int32 present = 0;
        for (const SetupDialogRow& row : rows)
            if (controller->findValue(row.value)) ++present;
        const int32 frameHeight = margin + present * (rowHeight + margin / 2) + margin / 2;
        auto* frame = new UFrame(URect(margin, top, margin + frameWidth, top + frameHeight), 0, nullptr);
        // Row positions are relative to the frame, so y restarts at the margin while top runs on
        // through the dialog.
        int32 y = margin;
        for (const SetupDialogRow& row : rows)
        {
            UValue* value = controller->findValue(row.value);
            if (!value) continue;
            frame->addView(new ULabel(URect(margin, y, margin + kCaptionWidth, y + rowHeight), row.caption->getText()));
            const URect place(margin + kCaptionWidth, y, margin + kCaptionWidth + kControlWidth, y + rowHeight);
            if (row.time)
                frame->addView(new TTimeControl(place, 0, static_cast<TTimeValueBase*>(value), nullptr, -1));
            else
                frame->addView(new UOptionMenu(place, value, 0));
            y += rowHeight + margin / 2;
        }
        addView(frame);
        top += frameHeight + margin;
    }
    // Sized to the frames, with room for the button row below them.
    const int32 buttonHeight = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 36;
    // With the fallback metrics frameWidth is 256, and 256 + 16 = 272 stays under kWidth, so the
    // width is 290. With all ten... rows present top ends at 304, and the height becomes 304 + 36
    // + 16 = 356.
    URect sized = getFrameRect();
    sized.right = sized.left + std::max(kWidth, frameWidth + 2 * margin);
    sized.bottom = sized.top + top + buttonHeight + 2 * margin;
    setFrameRect(sized, true);
    addHelpButton(u"project setup");
    addButtons(kOkTag, kCancelTag);
}

void PArrangeSetupDialog::update(CmObject* sender, int32 message)
{
    // A null sender or one that isn't a value goes to the base class. A value with any tag other
    // than the two buttons' is ignored here.
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value)
    {
        UModalDialog::update(sender, message);
        return;
    }
    if (value->getTag() == kOkTag)
    {
        // The values are written before the answer is set and the dialog closes.
        controller->apply();
        setModalAnswer(kOkTag);
        close();
    }
    else if (value->getTag() == kCancelTag)
    {
        setModalAnswer(kCancelTag);
        close();
    }
}
