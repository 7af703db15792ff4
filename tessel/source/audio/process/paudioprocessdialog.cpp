/*
 * Builds a modal window around a work's editor view and turns control changes into edits of that
 * work. The constructor creates the controls, each backed by a value that reports to the dialog,
 * and update() dispatches those reports by tag to the mix, fade and button handlers. Preview state
 * is shared with another thread through the flags in PAudioWorkState: handlers set a stop request,
 * and work that must wait for the preview is parked in processPending or closePending. The idle
 * tick picks these up once previewRunning is false. run() drives one dialog from creation to
 * release and returns whether the user confirmed.
 */
#include "audio/process/paudioprocessdialog.h"

#include "audio/events/paudioclip.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/process/paudioprocess.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uslider.h"
#include "gui/controls/uvaluebox.h"
#include "gui/layout/ualignview.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"

#include <algorithm>
#include <string>
#include <utility>

namespace
{

const UTranslatedString kProcessText(u" Process ");
const UTranslatedString kPreviewText(u"Preview");
const UTranslatedString kStopText(u"Stop");
const UTranslatedString kProcessMoreText(u"More...");
const UTranslatedString kLessText(u"Less...");
const UTranslatedString kWetText(u"Wet mix");
const UTranslatedString kDryWetText(u"Dry/Wet mix");
const UTranslatedString kDryText(u"Dry mix");
const UTranslatedString kTailText(u"Tail");
const UTranslatedString kPreFadeText(u"Pre-CrossFade");
const UTranslatedString kPostFadeText(u"Post-CrossFade");
const UTranslatedString kNewVersionText(u"Create New Version");

// The plug-in editor view that is asked before its dialog closes.
constexpr const char* kPluginEditorClass = "QEBFXEditorView";
// How long " Process " waits for a running preview to end.
constexpr int64 kPreviewWaitLimit = 5000;
// Row geometry of the mix group.
constexpr int32 kRowHeight = 20;
// The column widths are laid out left to right by addMixRow and summed again in buildMixGroup, so
// a new column has to be added in both places.
constexpr int32 kCheckWidth = 20;
constexpr int32 kLabelWidth = 110;
constexpr int32 kSliderWidth = 150;
constexpr int32 kBoxWidth = 60;
constexpr int32 kUnitWidth = 30;

// Starts collapsed and lasts as long as the program. Besides the public setter, only finishProcess
// writes it, so expanding the group and then cancelling does not change how the next dialog opens.
bool gRememberedExpanded = false;

// The modal dialogs' own scheme wins over the default one. The result can be null, which
// processDialogMetric answers with its fallback.
UScheme* processDialogScheme()
{
    return UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
}

int32 processDialogMetric(int32 index, int32 fallback)
{
    UScheme* scheme = processDialogScheme();
    return scheme ? scheme->getMetric(index) : fallback;
}

// The editor's title doubles as a flag: "no-frame" anywhere in it selects plain content without a
// border. A null view or an empty title counts as framed.
bool titleSaysNoFrame(const UView* view)
{
    if (!view) return false;
    Veltraxon::String title(view->getTitle());
    title.toMultiByte();
    return title.text8() && std::string(title.text8()).find("no-frame") != std::string::npos;
}

// The view around the editor view: an editor view that asks for another
// size makes the dialog lay itself out again.
struct ProcessContentOwner
{
    // Plain back pointer without a reference. The dialog's destructor sets it to null, so a
    // content view that is still alive afterwards no longer calls into the dialog.
    PAudioProcessDialog* owner = nullptr;
};

// The override is written once for both the framed and the frameless content view. The owner sits
// in a separate base that is not a template, so the destructor can find it with one dynamic_cast
// whichever Base was used.
template <typename Base>
class ProcessContent : public Base, public ProcessContentOwner
{
public:
    template <typename... Arguments>
    ProcessContent(PAudioProcessDialog* dialog, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...)
    {
        owner = dialog;
    }
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override
    {
        // The base class places the child first, because layout() reads the editor's frame and
        // would otherwise work with the old size.
        Base::setChildFrame(child, frame, redraw);
        if (owner) owner->layout();
        return true;
    }
};

void installProcessDialog()
{
    PAudioProcessDialog::install();
}

FInitializer gProcessDialogStart(&installProcessDialog, "PAudioProcessDialog");

} // namespace

// ------------------------------------------------------------- building

PAudioProcessDialog::PAudioProcessDialog(CmObject* view, PAudioWork* work, bool* result, bool noPreview,
                                         const char16* title)
    : UModalDialog(Veltraxon::Rect(200, 200, 350, 400), kProcessDialogStyle, title), result(result),
      work(work)
{
    // An object that is not a view becomes null here. The dialog then gets an empty content view,
    // and askEditorView answers 0 in the editor's place.
    editorView = dynamic_cast<UView*>(view);
    expanded = gRememberedExpanded;
    if (work)
    {
        // The help topic is the fixed prefix followed by the class name, so a work whose
        // className() is "PAudioProcess" gives "audioprocessPAudioProcess". Widening one char at a
        // time is enough for plain ASCII class names.
        std::u16string topic(u"audioprocess");
        for (const char* c = work->className(); c && *c; ++c)
            topic.push_back(static_cast<char16>(*c));
        addHelpButton(topic.c_str());
    }

    const int32 margin = processDialogMetric(UScheme::kMargin, 4);
    if (editorView)
    {
        // The content view takes this reference; the caller keeps its own.
        editorView->retain();
        const URect editorFrame = editorView->getFrameRect();
        // The editor's size is kept but its position is dropped: inside the content view it sits
        // at the origin, and the margin is applied to the content view instead.
        const URect content(0, 0, editorFrame.getWidth(), editorFrame.getHeight());
        if (titleSaysNoFrame(editorView))
            contentView = new ProcessContent<UView>(this, content);
        else
        {
            auto* frame = new ProcessContent<UFrame>(this, content, 3, nullptr);
            frame->setContentSize(content, false);
            contentView = frame;
        }
        editorView->setFrameRect(content, false);
        contentView->addView(editorView);
    }
    else
        contentView = new UView(URect(0, 0, 0, 0));
    contentView->setFrameRect(URect(margin, margin, margin + contentView->getFrameRect().getWidth(),
                                    margin + contentView->getFrameRect().getHeight()),
                              false);
    addView(contentView);

    // The group needs a work that is a process and has at least one mix mode bit set. Otherwise
    // mixGroup stays null, and no More button is made either.
    if (PAudioProcess* process = mixProcess(); process && process->getMixMode() != 0) buildMixGroup();

    // A null flag pointer means the option is not offered, so the check box is left out.
    if (bool* option = PAudioWorkState::getCreateNewVersionFlag())
    {
        UValue* value = makeValue(0, 1, *option ? 1 : 0, kNewVersionTag);
        newVersionBox = new UCheckBox(URect(0, 0, 160, kRowHeight), value, kNewVersionText.getText());
        // toggleExpanded changes the height without calling layout(), so the box depends on this
        // attachment to follow the bottom edge.
        newVersionBox->setAttachment(kAttachBottom | kAttachLeft);
        addView(newVersionBox);
    }

    layout();

    addButtons(kOkTag, kCancelTag);
    if (UControl* ok = findControlByTag(kOkTag)) ok->setTitle(kProcessText.getText());
    if (UView* row = getButtonRow())
    {
        if (mixGroup)
        {
            moreButton = makeButton(expanded ? kLessText.getText() : kProcessMoreText.getText(), kMoreTag);
            row->addView(moreButton);
        }
        previewButton = makeButton(kPreviewText.getText(), kPreviewTag);
        row->addView(previewButton);
        row->sizeToFit(0, 0);
        // The extra buttons can make the row wider than the content that layout() measured. With a
        // margin of 4 and a row of 340, the dialog must be at least 356 wide; a wider one is left
        // as it is.
        const int32 needed = row->getFrameRect().getWidth() + 4 * margin;
        if (getWidth() < needed)
        {
            URect grown = getFrameRect();
            grown.right = grown.left + needed;
            setFrameRect(grown, false);
        }
        if (auto* align = dynamic_cast<UAlignView*>(row->getParent())) align->align();
    }
    if (previewButton)
    {
        if (noPreview)
        {
            previewButton->setControlEnabled(false);
            // Forgetting the pointer turns off the preview code in onPreview and idleTick. The
            // disabled button itself stays in the row. This path also skips the idle registration,
            // so idleClient remains false.
            previewButton = nullptr;
        }
        else
        {
            previewButton->setControlEnabled(work && work->isPreviewEnabled());
            UController::instance().addIdleClient(this);
            idleClient = true;
        }
    }
    // layout() ran while the group was still shown and counted its height. A dialog that opens
    // collapsed therefore hides the group and gives that height back.
    if (mixGroup && !expanded)
    {
        mixGroup->hide();
        resizeBy(-mixGroupHeight);
    }
}

PAudioProcessDialog::~PAudioProcessDialog()
{
    PAudioWorkState::processingActive.store(false);
    PAudioWorkState::previewRunning.store(false);
    PAudioWorkState::stopRequested.store(false);
    PAudioWorkState::cancelRequested.store(true);
    // Must happen before the object is gone, or the controller would keep sending idle messages to
    // a destroyed dialog.
    if (idleClient) UController::instance().removeIdleClient(this);
    if (auto* content = dynamic_cast<ProcessContentOwner*>(contentView)) content->owner = nullptr;
    for (int32 i = 0; i < ownedCount; ++i)
    {
        // A slider or box may still hold the value after this reference is dropped, so the value
        // is first detached from the dialog. Otherwise a late change would be reported to a
        // destroyed object.
        ownedValues[i]->setController(nullptr, ownedValues[i]->getTag(), false);
        ownedValues[i]->releaseRef();
    }
}

// Returns null for a null work and for works of other classes. Callers use that as the test for
// whether mix settings exist at all.
PAudioProcess* PAudioProcessDialog::mixProcess() const
{
    return work && work->isA("PAudioProcess") ? static_cast<PAudioProcess*>(work) : nullptr;
}

UValue* PAudioProcessDialog::makeValue(int32 minimum, int32 maximum, int32 initial, int32 tag)
{
    auto* value = new UIntValue(minimum, maximum);
    // The initial number is set before the controller is attached, so building the dialog does not
    // run update() and write back into the work.
    value->setValue(initial);
    value->setController(this, tag, false);
    // The array keeps the creation reference until the destructor releases it. At most nine of the
    // twelve slots are filled: two for the mix, two for the tail, four for the crossfades and one
    // for the check box.
    if (ownedCount < static_cast<int32>(std::size(ownedValues))) ownedValues[ownedCount++] = value;
    return value;
}

UControl* PAudioProcessDialog::makeButton(const char16* text, int32 tag)
{
    const int32 width = processDialogMetric(2, 80);
    const int32 height = processDialogMetric(UScheme::kButtonHeight, 20);
    auto* value = new UValue;
    // A press reaches the dialog at once, not at the next idle pass.
    value->setImmediateNotify(true);
    UScheme* scheme = processDialogScheme();
    auto* button = static_cast<UControl*>(
        scheme->createControl(UScheme::kTextButton, URect(0, 0, width, height), text, 1, value));
    value->setFormatter(this, tag, false);
    value->releaseRef();
    return button;
}

// Adds one row to mixGroup and returns the top for the next one. With a margin of 4, a row at 4
// returns 4 + 20 + 4 = 28, and the one after it returns 52. The check box value and the number
// value carry separate tags.
int32 PAudioProcessDialog::addMixRow(int32 top, int32 checkTag, bool checked, const char16* label,
                                     const char16* unit, int32 valueTag, int32 maximum, int32 initial)
{
    const int32 margin = processDialogMetric(UScheme::kMargin, 4);
    int32 x = margin;
    if (checkTag)
        mixGroup->addView(new UCheckBox(URect(x, top, x + kCheckWidth, top + kRowHeight),
                                        makeValue(0, 1, checked ? 1 : 0, checkTag), nullptr));
    // The check column is skipped even when the row has no check box, so the labels of all rows
    // line up.
    x += kCheckWidth;
    UValue* value = makeValue(0, maximum, initial, valueTag);
    mixGroup->addView(new ULabel(URect(x, top, x + kLabelWidth, top + kRowHeight), label));
    x += kLabelWidth;
    mixGroup->addView(
        new USlider(URect(x, top, x + kSliderWidth, top + kRowHeight), USlider::kHorizontal, value));
    x += kSliderWidth + margin;
    // Slider and number box are built on the same value object, so there is one number to read and
    // one tag to handle for both.
    mixGroup->addView(
        new UValueBox(URect(x, top, x + kBoxWidth, top + kRowHeight), value, UValueBox::kFramed));
    x += kBoxWidth + margin;
    mixGroup->addView(new ULabel(URect(x, top, x + kUnitWidth, top + kRowHeight), unit));
    return value == nullptr ? top : top + kRowHeight + margin;
}

// Requires mixProcess() to be non-null, which the constructor checks before calling. The mode bits
// decide which rows exist, and control pointers of absent rows stay null.
void PAudioProcessDialog::buildMixGroup()
{
    PAudioProcess* process = mixProcess();
    const int32 mode = process->getMixMode();
    const int32 margin = processDialogMetric(UScheme::kMargin, 4);
    mixGroup = new UFrame(URect(0, 0, 0, 0), 3, nullptr);
    int32 top = margin;
    if (mode & PAudioProcess::kMixWetDry)
    {
        double wet = 0.0, dry = 0.0;
        process->getMix(wet, dry);
        // In combined mode one slider covers both shares, so there is no dry row and dryControl
        // stays null.
        const bool combined = (mode & PAudioProcess::kMixCombined) != 0;
        // The share is shown as a whole percentage and the cast cuts off the fraction: 0.505
        // appears as 50.
        top = addMixRow(top, 0, false, combined ? kDryWetText.getText() : kWetText.getText(), u"%", kWetTag,
                        100, static_cast<int32>(100.0 * wet));
        wetControl = getControlValue(kWetTag);
        if (!combined)
        {
            top = addMixRow(top, 0, false, kDryText.getText(), u"%", kDryTag, 100,
                            static_cast<int32>(100.0 * dry));
            dryControl = getControlValue(kDryTag);
        }
    }
    if (mode & PAudioProcess::kMixTail)
    {
        top = addMixRow(top, kTailOnTag, process->isTailEnabled(), kTailText.getText(), u"ms", kTailTag,
                        10000, process->getTailLength());
        tailControl = getControlValue(kTailTag);
    }
    if (mode & PAudioProcess::kMixCrossfades)
    {
        top = addMixRow(top, kPreFadeOnTag, process->isPreFadeEnabled(), kPreFadeText.getText(), u"ms",
                        kPreFadeTag, 10000, process->getPreFadeLength());
        preFadeControl = getControlValue(kPreFadeTag);
        top = addMixRow(top, kPostFadeOnTag, process->isPostFadeEnabled(), kPostFadeText.getText(), u"ms",
                        kPostFadeTag, 10000, process->getPostFadeLength());
        postFadeControl = getControlValue(kPostFadeTag);
    }
    // With a margin of 4 this is 16 + 370 = 386. The unit column of a row ends at 382, which
    // leaves one margin on the right.
    const int32 width =
        2 * margin + kCheckWidth + kLabelWidth + kSliderWidth + kBoxWidth + kUnitWidth + 2 * margin;
    mixGroup->setContentSize(URect(0, 0, width, top), false);
    // Includes the margin below the group, so the same number serves as the step in layout() and
    // as the amount by which expanding and collapsing resize the dialog.
    mixGroupHeight = mixGroup->getFrameRect().getHeight() + margin;
    addView(mixGroup);
}

// Stacks content, mix group and check box from top to bottom, each one starting at the running
// bottom, then fits the dialog around them. Running it again with unchanged sizes gives the same
// positions.
void PAudioProcessDialog::layout()
{
    const int32 margin = processDialogMetric(UScheme::kMargin, 4);
    const int32 buttonHeight = processDialogMetric(UScheme::kButtonHeight, 20);
    if (editorView && contentView)
    {
        const URect editorFrame = editorView->getFrameRect();
        const URect content(0, 0, editorFrame.getWidth(), editorFrame.getHeight());
        if (auto* frame = dynamic_cast<UFrame*>(contentView))
            frame->setContentSize(content, false);
        else
            contentView->setFrameRect(
                URect(margin, margin, margin + content.getWidth(), margin + content.getHeight()), false);
    }
    // Keeps the dialog at least 150 wide even when the content is empty, since two margins are
    // added back below.
    int32 width = std::max(contentView->getFrameRect().getWidth(), 150 - 2 * margin);
    int32 bottom = contentView->getFrameRect().bottom + margin;
    if (mixGroup)
    {
        const URect group = mixGroup->getFrameRect();
        // A hidden group is still positioned and still counts toward the width, so expanding later
        // needs only more height. Only a shown group pushes the following items down.
        mixGroup->setFrameRect(URect(margin, bottom, margin + group.getWidth(), bottom + group.getHeight()),
                               false);
        width = std::max(width, group.getWidth());
        if (mixGroup->isShown()) bottom += mixGroupHeight;
    }
    if (newVersionBox)
    {
        newVersionBox->setFrameRect(URect(margin, bottom, margin + 160, bottom + kRowHeight), false);
        bottom += kRowHeight + margin;
    }
    URect frame = getFrameRect();
    // The width never shrinks below the current one, which preserves room made for the buttons,
    // while the height is set afresh. A bottom of 100, a button height of 20 and a margin of 4
    // give 132.
    frame.right = frame.left + std::max(frame.getWidth(), width + 2 * margin);
    frame.bottom = frame.top + bottom + buttonHeight + 3 * margin;
    setFrameRect(frame, true);
}

void PAudioProcessDialog::resizeBy(int32 height)
{
    URect frame = getFrameRect();
    frame.bottom += height;
    setFrameRect(frame, true);
}

// Searches the values made by makeValue. Button values are not recorded there, so button tags
// return null.
UValue* PAudioProcessDialog::getControlValue(int32 tag) const
{
    for (int32 i = 0; i < ownedCount; ++i)
        if (ownedValues[i]->getTag() == tag) return ownedValues[i];
    return nullptr;
}

void PAudioProcessDialog::setButtonText(UControl* button, const char16* text)
{
    if (button) button->setTitle(text);
}

// ------------------------------------------------------------- controls

void PAudioProcessDialog::update(CmObject* sender, int32 message)
{
    // Anything that is not a value belongs to the base dialog. The check also makes the cast below
    // valid.
    if (!sender || !sender->isA("UValue"))
    {
        UModalDialog::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    const int32 number = value->getValue();
    switch (value->getTag())
    {
    case kWetTag:
    case kDryTag:
    case kTailOnTag:
    case kTailTag:
    case kPreFadeOnTag:
    case kPostFadeOnTag:
        onMix(value->getTag(), number);
        break;
    case kPreFadeTag:
    case kPostFadeTag:
        // The fade lengths have their own handler because changing one may force the other to
        // shrink.
        onCrossfade(value->getTag() == kPreFadeTag, number);
        break;
    case kNewVersionTag:
        // Written at the moment of the click, not on confirmation, so cancelling the dialog does
        // not restore the earlier choice.
        if (bool* option = PAudioWorkState::getCreateNewVersionFlag()) *option = number != 0;
        break;
    // Buttons: a press sets the value to its maximum and back; only the
    // press counts.
    case kMoreTag:
        if (number != 0) toggleExpanded();
        break;
    case kPreviewTag:
        if (number != 0) onPreview();
        break;
    case kCancelTag:
        if (number != 0) onCancel();
        break;
    case kOkTag:
        if (number != 0) onProcess();
        break;
    default:
        break;
    }
}

void PAudioProcessDialog::onMix(int32 tag, int32 number)
{
    PAudioProcess* process = mixProcess();
    if (!process) return;
    const bool option = (UController::instance().getModifiers() & UController::kOption) != 0;
    // Linked sliders add up to 100: moving wet to 70 sets dry to 30 and stores 0.7 and 0.3.
    // Holding the option key, or a combined mix, stores the moved share alone, with -1.0 passed
    // for the other.
    const bool linked = !(process->getMixMode() & PAudioProcess::kMixCombined) && !option;
    switch (tag)
    {
    case kWetTag:
    {
        const double wet = number / 100.0;
        if (linked)
        {
            if (dryControl) dryControl->setValue(100 - number);
            process->setMix(wet, 1.0 - wet);
        }
        else
            process->setMix(wet, -1.0);
        break;
    }
    case kDryTag:
    {
        const double dry = number / 100.0;
        if (linked)
        {
            if (wetControl) wetControl->setValue(100 - number);
            process->setMix(1.0 - dry, dry);
        }
        else
            process->setMix(-1.0, dry);
        break;
    }
    case kTailOnTag:
        process->setTailEnabled(number != 0);
        break;
    case kTailTag:
        process->setTailLength(number);
        break;
    case kPreFadeOnTag:
        // Switching a fade on or off passes its current length back, so the length survives while
        // the fade is off.
        process->setPreFade(number != 0, process->getPreFadeLength());
        break;
    case kPostFadeOnTag:
        process->setPostFade(number != 0, process->getPostFadeLength());
        break;
    default:
        break;
    }
}

// Keeps both fades within the available time in milliseconds. For example, 96000 frames at 48000
// Hz with a 500 ms tail give 2500; a pre-fade of 1800 leaves 700, so a post-fade of 1000 drops to
// 700. The edited length itself is stored as given.
void PAudioProcessDialog::onCrossfade(bool pre, int32 length)
{
    PAudioProcess* process = mixProcess();
    if (!process) return;
    int64 total = 0;
    // Without a clip or a valid rate the division is skipped, and only an enabled tail counts as
    // available time.
    const double rate = process->getClip() ? process->getClip()->getSampleRate() : 0.0;
    if (rate > 0.0) total = static_cast<int64>(process->getFrameCount() * 1000.0 / rate);
    if (process->isTailEnabled()) total += process->getTailLength();
    const int64 rest = total - length;
    const int32 other = pre ? process->getPostFadeLength() : process->getPreFadeLength();
    if (rest < other)
    {
        // A length beyond the total makes the rest negative, so the other fade stops at 0. Its
        // on/off state is kept.
        const int32 lowered = static_cast<int32>(std::max<int64>(0, rest));
        if (pre)
        {
            process->setPostFade(process->isPostFadeEnabled(), lowered);
            if (postFadeControl) postFadeControl->setValue(lowered);
        }
        else
        {
            process->setPreFade(process->isPreFadeEnabled(), lowered);
            if (preFadeControl) preFadeControl->setValue(lowered);
        }
    }
    if (pre)
        process->setPreFade(process->isPreFadeEnabled(), length);
    else
        process->setPostFade(process->isPostFadeEnabled(), length);
}

void PAudioProcessDialog::toggleExpanded()
{
    if (!mixGroup) return;
    expanded = !expanded;
    setButtonText(moreButton, expanded ? kLessText.getText() : kProcessMoreText.getText());
    if (expanded)
    {
        mixGroup->show();
        resizeBy(mixGroupHeight);
    }
    else
    {
        mixGroup->hide();
        resizeBy(-mixGroupHeight);
    }
}

void PAudioProcessDialog::onPreview()
{
    // Without a preview the button is disabled and forgotten.
    if (!work || !previewButton) return;
    // The one button both starts and stops. While something runs, a press only asks it to end;
    // idleTick changes the label back.
    if (PAudioWorkState::processingActive.load() || PAudioWorkState::previewRunning.load())
    {
        if (AudioStreamPlayer* player = PAudioWorkState::getPreviewPlayer()) player->stop();
        PAudioWorkState::cancelRequested.store(true);
        return;
    }
    // The editor may refuse its current values with -1. Asking before any state changes leaves the
    // button and the flags untouched on refusal.
    if (askEditorView("ValueTest") == -1) return;
    previewRequested = true;
    setButtonText(previewButton, kStopText.getText());
    if (PAudioProcess* process = mixProcess()) process->startPreview();
}

void PAudioProcessDialog::onCancel()
{
    // Withdraws a Process click that is still waiting, so the idle tick cannot confirm a dialog
    // the user has just cancelled.
    processPending = false;
    if (AudioStreamPlayer* player = PAudioWorkState::getPreviewPlayer()) player->stop();
    PAudioWorkState::cancelRequested.store(true);
    if (PAudioWorkState::processingActive.load() || PAudioWorkState::previewRunning.load())
    {
        // The window cannot close while the run is active. The idle tick writes the result and
        // closes once the preview has ended.
        closePending = true;
        return;
    }
    if (result) *result = false;
    tellCanClose();
    closeNow();
}

void PAudioProcessDialog::onProcess()
{
    // Further clicks while one is waiting are ignored, so they do not restart the wait time.
    if (processPending) return;
    if (AudioStreamPlayer* player = PAudioWorkState::getPreviewPlayer()) player->stop();
    PAudioWorkState::cancelRequested.store(true);
    if (PAudioWorkState::previewRunning.load())
    {
        // The preview thread ends on its own once told; the idle tick
        // finishes the click then, so the window keeps drawing meanwhile.
        // Without idle ticks nothing would finish it: the click is dropped.
        if (!idleClient) return;
        processPending = true;
        processWaitStart = UController::getSystemTime();
        return;
    }
    finishProcess();
}

void PAudioProcessDialog::finishProcess()
{
    // This can be true while the dialog stays open, because confirmParameters may still refuse.
    // run() therefore also requires the modal answer, which is set only after confirmation, and a
    // later cancel sets the byte back to false.
    if (result) *result = true;
    PAudioWorkState::processingActive.store(false);
    gRememberedExpanded = expanded;
    if (!work || work->confirmParameters())
    {
        setModalAnswer(kOkTag);
        closeNow();
    }
}

// The closing mark blocks a second close from inside close(). The extra reference keeps the object
// alive until the mark has been written, and a refused close clears it so that closing can be
// tried again.
void PAudioProcessDialog::closeNow()
{
    if (closing) return;
    closing = true;
    retain();
    if (!close()) closing = false;
    release();
}

// ------------------------------------------------------------- messages

int32 PAudioProcessDialog::askEditorView(const char8* name)
{
    // No editor, or an editor that leaves no "Answer", counts as 0, which callers treat as
    // consent. The answer is read from the same message object right after notify returns.
    if (!editorView) return 0;
    FMessage message(name);
    editorView->notify(message);
    return message.hasAttribute("Answer") ? static_cast<int32>(message.getInt("Answer")) : 0;
}

void PAudioProcessDialog::tellCanClose()
{
    // The answer is dropped here, so the message only informs the editor and cannot stop the
    // close.
    if (editorView && editorView->isA(kPluginEditorClass)) askEditorView("CanClose");
}

void PAudioProcessDialog::idleTick()
{
    // Read once so that every decision in this tick sees the same state, even if the preview
    // thread ends meanwhile.
    const bool previewRunning = PAudioWorkState::previewRunning.load();
    // A cancel request is enough to restore the label, even if the thread is still winding down.
    // Clearing previewRequested makes this happen once per preview.
    if ((PAudioWorkState::cancelRequested.load() || !previewRunning) && previewRequested)
    {
        previewRequested = false;
        setButtonText(previewButton, kPreviewText.getText());
    }
    // The work's state may change while the dialog is open. Comparing first avoids setting the
    // button again on every tick.
    if (previewButton && work && previewButton->isControlEnabled() != work->isPreviewEnabled())
        previewButton->setControlEnabled(work->isPreviewEnabled());
    if (processPending)
    {
        if (!previewRunning)
        {
            processPending = false;
            finishProcess();
        }
        else if (UController::getSystemTime() - processWaitStart >= kPreviewWaitLimit)
            // A preview that does not end drops the click; the dialog stays
            // open and Process may be pressed again.
            processPending = false;
    }
    if (closePending && !previewRunning)
    {
        closePending = false;
        if (result) *result = false;
        tellCanClose();
        closeNow();
    }
}

bool PAudioProcessDialog::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        idleTick();
        return true;
    }
    if (message.isMessage("ValueTest"))
    {
        if (editorView) return editorView->notify(message);
        // With no editor to object, the test counts as handled.
        return true;
    }
    return UModalDialog::notify(message);
}

bool PAudioProcessDialog::onKeyDown(const UKeyCode& key)
{
    if (editorView && editorView->onKeyDown(key)) return true;
    return UModalDialog::onKeyDown(key);
}

bool PAudioProcessDialog::canClose()
{
    if (PAudioWorkState::previewRunning.load()) return false;
    if (!editorView) return true;
    // "CanClose" is sent only after "ValueTest" was accepted, so an editor with refused values is
    // not told about closing.
    return askEditorView("ValueTest") != -1 && askEditorView("CanClose") != -1;
}

// ------------------------------------------------------------- running

bool PAudioProcessDialog::getRememberedExpanded()
{
    return gRememberedExpanded;
}

void PAudioProcessDialog::setRememberedExpanded(bool state)
{
    gRememberedExpanded = state;
}

// The work knows the dialog only while it is modal; the pointer is cleared before the release so
// that it cannot dangle. The modal answer is read before the release too, and the local result
// byte outlives the modal loop that writes it.
bool PAudioProcessDialog::run(PAudioWork& work, CmObject* view, bool noPreview, const char16* title)
{
    bool chosen = false;
    auto* dialog = new PAudioProcessDialog(view, &work, &chosen, noPreview, title);
    work.setDialog(dialog);
    dialog->runModal();
    work.setDialog(nullptr);
    const bool confirmed = chosen && dialog->getModalAnswer() == kOkTag;
    dialog->release();
    return confirmed;
}

void PAudioProcessDialog::install()
{
    PAudioWork::setDialogRunner(&PAudioProcessDialog::run);
}
