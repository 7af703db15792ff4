/*
 * Shows modal alerts with up to three buttons and gives back the number of the pressed one, 1 to
 * 3, or 0 when there was no answer. The static calls, the lower layers' requests and the host
 * interface meet in UAlert::present, which passes a request to an installed presenter, to the GUI
 * thread's own presentation or, from another thread, to a UThreadUI that posts a message and
 * waits. On the GUI thread the request becomes a code-built window or one filled from a template,
 * and runAlertWindow runs and releases it. A pressed button reaches UAlert::update through its
 * value, which stores the tag in the caller's result variable and closes the window.
 */
#include "gui/dialogs/ualert.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/ualignview.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/uformatstring.h"
#include "gui/text/utextview.h"
#include "gui/views/uimage.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utimer.h"
#include "platform/display/display.h"
#include "platform/files/standardfolders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

constinit const Veltraxon::FUID Veltraxon::IAlert::iid =
    Veltraxon::FUID::fromHex("37BDB6A165FB4994988604549461A2BB");

namespace
{

const UTranslatedString strDoNotShowAgain(u"Do not show this message again");
const UTranslatedString strDontSave(u"Don't Save");
const UTranslatedString strSave(u"Save");

// Consulted only for requests without a check box: true takes the system's button rules, false
// looks for the skin's "CustomAlert" template.
std::atomic<bool> useSystemAlerts{true};
// While set, it takes requests ahead of the thread test in present, so it runs on whichever thread
// asked.
std::atomic<UAlert::Presenter> testPresenter{nullptr};
// Once true, UThreadUI refuses new requests with 0, and waits already under way give up at their
// next check.
std::atomic<bool> workerRequestsClosed{false};

// Null matches nothing, not even another null, so an absent third button is never taken for
// "Cancel".
bool sameText(const char16* a, const char16* b)
{
    return a && b && std::u16string_view(a) == std::u16string_view(b);
}

UScheme* dialogScheme()
{
    UScheme* scheme = UScheme::getDialogScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// The scheme the buttons' widths are measured against.
UScheme* applicationScheme()
{
    UScheme* scheme = UScheme::getApplicationScheme();
    return scheme ? scheme : UScheme::getDefault();
}

// An alert built by code whose Escape presses a button (the system alert's
// rule for a third button that is the translated "Cancel").
class CodeAlert : public UAlert
{
public:
    using UAlert::UAlert;
    // Tag of the button Escape presses, 1 to 3; 0 leaves the key to UAlert.
    int32 escapeTag = 0;
    bool onKeyDown(const UKeyCode& key) override
    {
        // A key event may carry no virtual key and only the escape character; both forms count.
        const bool escape =
            key.virtualKey == UKeyCode::kEscape || (key.virtualKey == 0 && key.character == 0x1B);
        // When the tag has no button, getButton gives null and the key falls through to the base
        // class.
        if (escape && escapeTag)
            if (UControl* button = getButton(escapeTag))
            {
                pressControl(button, false);
                return true;
            }
        return UAlert::onKeyDown(key);
    }
};

// ---- The attention request ----------------------------------------------

class StopNotification : public CmObject
{
public:
    // Ends the attention request on the timer's tick and drops the timer, so each start is
    // answered by one withdrawal. With window at 0 there is nothing to withdraw.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Timer")) return false;
        if (window) UPlatformDisplay::get().requestAttention(window, false);
        window = 0;
        if (timer) timer->releaseRef();
        timer = nullptr;
        return true;
    }
    void start(uint32 platformWindow)
    {
        if (timer) timer->releaseRef();
        window = platformWindow;
        timer = new UMessageTimer(this, 1000, new FMessage("Timer"));
    }
    uint32 window = 0;
    UMessageTimer* timer = nullptr;
};

StopNotification& stopNotification()
{
    static StopNotification* instance = new StopNotification; // lives as long as the program
    return *instance;
}

// ---- Requests from other threads ------------------------------------------

// The kind and the five arguments of an alert call, the texts copied: the
// GUI thread may still look at them after the worker stopped waiting.
class UAlertParams : public CmObject
{
public:
    // Null and empty texts must stay distinct, because a null button means no button. With button2
    // null, given[2] stays false and toRequest hands back null; an empty copy would instead
    // produce a button without a title.
    UAlertParams(const FAlertRequest& request, UThreadUI* owner) : kind(request.question ? 0 : 1), ui(owner)
    {
        const char16* texts[4] = {request.text, request.button1, request.button2, request.button3};
        for (int i = 0; i < 4; ++i)
        {
            given[i] = texts[i] != nullptr;
            if (texts[i]) copies[i] = texts[i];
        }
        hasCheckBox = request.checked != nullptr;
        if (request.checked) checked = *request.checked;
        ui->retain(); // the receiver lives as long as the message
    }
    ~UAlertParams() override { ui->releaseRef(); }

    // The pointers lead into this object, so the request is usable only while the params live. The
    // check box writes to the copy here, and UThreadUI::present carries it to the caller's flag
    // after an answer.
    FAlertRequest toRequest()
    {
        FAlertRequest request;
        request.text = given[0] ? copies[0].c_str() : nullptr;
        request.button1 = given[1] ? copies[1].c_str() : nullptr;
        request.button2 = given[2] ? copies[2].c_str() : nullptr;
        request.button3 = given[3] ? copies[3].c_str() : nullptr;
        request.checked = hasCheckBox ? &checked : nullptr;
        request.question = kind == 0;
        return request;
    }

    int32 kind; // 0 question, 1 message
    std::u16string copies[4];
    bool given[4] = {false, false, false, false};
    bool hasCheckBox = false;
    bool checked = false;
    UThreadUI* ui;
};

// Holds the thread bridge while its "runModal" message waits.
class UThreadUIHold : public CmObject
{
public:
    explicit UThreadUIHold(UThreadUI* owner) : ui(owner) { ui->retain(); }
    ~UThreadUIHold() override { ui->releaseRef(); }
    UThreadUI* ui;
};

// ---- The GUI thread's presentations ---------------------------------------

int32 runCodeAlert(const FAlertRequest& request, int32 escapeTag = 0)
{
    int32 result = request.question ? 1 : 0; // a question shows the caution icon
    auto* alert = new CodeAlert(&result, request.text, request.button1, request.button2, request.button3,
                                request.checked, 0);
    alert->escapeTag = escapeTag;
    // runAlertWindow disposes of the alert and releases it, so the pointer must not be used after
    // this call.
    return UAlert::runAlertWindow(alert, &result);
}

// The order of the cases decides the look: a check box forces the code-built alert, then come the
// system rules, then the skin's template, and the code-built alert again when there is no
// template.
int32 presentOnGuiThread(const FAlertRequest& request)
{
    UController& controller = UController::instance();
    const bool waitCursor = controller.isWaitCursorShown();
    if (waitCursor) controller.setWaitCursorShown(false);
    // Restores the wait cursor from its destructor, so every return below does so, and only after
    // the alert has closed.
    struct CursorBack
    {
        bool shown;
        ~CursorBack()
        {
            if (shown) UController::instance().setWaitCursorShown(true);
        }
    } cursorBack{waitCursor};

    // The flag is cleared first, so a box left untouched reports false whatever the caller's
    // variable held.
    if (request.checked)
    {
        *request.checked = false;
        return runCodeAlert(request);
    }
    if (useSystemAlerts.load())
    {
        // This platform's "system" alert is the code-built one with the
        // system's button rules, after the attention request.
        if (request.question && sameText(request.button2, strDontSave.getText()))
        {
            // "Don't Save" as second button marks a save question. All three titles are then
            // replaced, whatever the first and third were: 1 is Save, 2 Don't Save, 3 Cancel, and
            // Escape answers 3.
            FAlertRequest sheet = request;
            sheet.button1 = strSave.getText();
            sheet.button2 = strDontSave.getText();
            sheet.button3 = strCancel.getText();
            UAlert::requestAttention(nullptr);
            return runCodeAlert(sheet, 3);
        }
        UAlert::requestAttention(nullptr);
        // Escape gets a button only when the third title equals the translated "Cancel"; otherwise
        // tag 0 leaves it to the window.
        return runCodeAlert(request, sameText(request.button3, strCancel.getText()) ? 3 : 0);
    }
    UIDescription* description = UIWizard::instance()->peekDescription();
    FTemplateNode* custom = description ? description->findTemplate("CustomAlert") : nullptr;
    if (custom)
    {
        auto* runner = new UCustomAlert(nullptr);
        runner->setTemplateName("CustomAlert");
        runner->setWindowStyle(custom->getWindowStyle());
        // Zero even for a question: the icon this value would choose is thrown out with the other
        // code-built content once the template's view is in place.
        int32 result = 0;
        runner->run(&result, request.text, request.button1, request.button2, request.button3, nullptr);
        runner->releaseRef();
        return result;
    }
    return runCodeAlert(request);
}

// The lower layers' alerts reach the GUI once the program starts.
int32 presentForLowerLayers(const FAlertRequest& request)
{
    return UAlert::present(request);
}

const FPreInitializer installAlertSeam(
    []
    {
        FAlertHost::setPresenter(&presentForLowerLayers);
        return true;
    },
    "UAlert", 0);

// The comma expression makes the registration call run while the statics are initialised; the
// constant itself only carries that call.
const bool registeredHostClass =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(Veltraxon::IAlert::iid, &UAlertImp::getHostInstance); }),
     true);

// Gathers buttons in child order, descending into containers only when deep is set. The pointers
// are borrowed: no reference is taken here.
void collectButtons(UView* view, bool deep, std::vector<UView*>& out)
{
    for (UView* child : view->subViews())
    {
        if (child->isA("UTextSwitch") || child->isA("UTextButton") || child->isA("UBmpTextButton"))
            out.push_back(child);
        if (deep && child->countSubViews() > 0) collectButtons(child, deep, out);
    }
}

} // namespace

// ---- UAlert: the window ---------------------------------------------------

UAlert::UAlert(int32* resultVariable, const char16* text, const char16* button1, const char16* button2,
               const char16* button3, bool* checked, int32 style)
    : UModalDialog(URect(150, 150, 450, 300), style | 0x20F2, nullptr), result(resultVariable), message(text),
      checkFlag(checked)
{
    // The first button always exists, titled OK if the caller gave none; a null second or third
    // gets no control. The texts are kept as pointers and must stay valid while the alert is up.
    buttons[0] = button1 ? button1 : strOK.getText();
    buttons[1] = button2;
    buttons[2] = button3;
    UScheme* scheme = dialogScheme();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 b = scheme->getMetric(UScheme::kButtonHeight);
    const int32 c = scheme->getMetric(UScheme::kCheckBoxHeight);

    // The icon must be chosen before the next line clears the variable: its value on entry is the
    // caution flag, and afterwards it holds the answer, with 0 for none.
    addIcon(URect(2 * m, 2 * m, 2 * m + kIconSize, 2 * m + kIconSize), result && *result != 0);
    if (result) *result = 0;

    const UFont& font = scheme->getFont(0);
    URect r;
    measureMessage(message, font, r);
    const int32 w = r.getWidth();
    const int32 h = r.getHeight();

    // Of the ten margins seven reach down to the message panel's bottom, one separates it from the
    // buttons and two lie below them. With m = 10, b = 20 and h = 94 the panel spans 30 to 164,
    // the buttons 174 to 194, and the window is 214 high.
    int32 height = h + 10 * m + b;
    if (checkFlag) height += m + c;
    setSize(Veltraxon::Point(w + 8 * m + kIconSize, height));
    // Comes after the sizing, because placeOnDesktop centres the frame the window has at that
    // moment.
    UPoint where;
    placeOnDesktop(where);
    setPosition(Veltraxon::Point(where.x, where.y));

    messagePanel = new UView(URect(4 * m + kIconSize, 3 * m, w + 6 * m + kIconSize, h + 7 * m));
    messagePanel->setAttachment(kAttachLeft | kAttachRight);
    addView(messagePanel);

    UFont textFont(font);
    textFont.setColor(textColorFor(getBackgroundBrush()->color));
    // Left aligned from the top.
    auto* textView = new UTextView(URect(0, 0, w, h), message, UTextView::kLeft | UTextView::kTop, nullptr);
    textView->setFont(textFont);
    textView->setAttachment(kAttachAll);
    messagePanel->addView(textView);

    const int32 W = getWidth();
    const int32 H = getHeight();
    if (checkFlag)
    {
        const URect& panel = messagePanel->getFrameRect();
        auto* box = static_cast<UControl*>(scheme->createControl(
            UScheme::kCheckBox, URect(panel.left, panel.bottom + m, W - 2 * m, panel.bottom + m + c),
            strDoNotShowAgain.getText(), 0, nullptr));
        // The box fits itself to its title; the alert gives it the row.
        box->setFrameRect(URect(panel.left, panel.bottom + m, W - 2 * m, panel.bottom + m + c), false);
        box->getValue()->setImmediateNotify(true);
        box->setFormatter(this, kCheckBoxTag);
        box->setAttachment(kAttachBottom);
        addView(box);
    }

    computeButtonWidths();
    // The row is built from the bottom right corner leftwards, starting with the first button.
    // With W = 400, m = 10 and widths 80 and 90, the first spans 300 to 380 and the second 190 to
    // 280. The frame moves only for buttons that exist, so an absent second one leaves no gap.
    URect frame(W - 2 * m - widths[0], H - b - 2 * m, W - 2 * m, H - 2 * m);
    for (int32 i = 0; i < 3; ++i)
    {
        if (!buttons[i]) continue;
        if (i > 0)
        {
            const int32 right = frame.left - 2 * m;
            frame = URect(right - widths[i], frame.top, right, frame.bottom);
        }
        auto* button = static_cast<UControl*>(
            scheme->createControl(UScheme::kTextButton, frame, buttons[i], 1, nullptr));
        button->getValue()->setImmediateNotify(true);
        // The tag is the answer the caller will see: update reads it back from the value, and
        // getButton turns it into the index i again.
        button->setFormatter(this, i + 1);
        button->setAttachment(kAttachRight | kAttachBottom);
        addView(button);
        buttonControls[i] = button;
        if (i == 0) setDefaultButton(button);
    }
    if (buttonControls[0]) setFocus(buttonControls[0]);
    setAttachment(kAttachAll);
}

// Picks dark text for light backgrounds and white for dark ones: a lightness of 63 still gives
// white, 64 the dark colour.
UColor UAlert::textColorFor(const UColor& background)
{
    int hue = 0, lightness = 0, saturation = 0;
    background.getHSL(hue, lightness, saturation);
    return lightness > 63 ? UColor::fromRgb(0x00001A) : UColor(UColor::kWhite);
}

// Tags run from 1 to 3; any other tag gives null rather than an index outside the array.
UControl* UAlert::getButton(int32 tag) const
{
    return tag >= 1 && tag <= 3 ? buttonControls[tag - 1] : nullptr;
}

// Receives the value changes of the check box and the buttons alike and tells them apart by tag.
// Senders that are not a UValue are ignored.
void UAlert::update(CmObject* sender, int32)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value) return;
    const int32 tag = value->getTag();
    if (tag == kCheckBoxTag)
    {
        // Written at each change and without closing, so the caller's flag is current whichever
        // button ends the alert.
        if (checkFlag) *checkFlag = value->getValue() != 0;
        return;
    }
    // A value going back to 0 is no press. The tag is stored before close, so it is in place when
    // runAlertWindow reads it after the modal run.
    if (value->getValue() == 0) return;
    if (result) *result = tag;
    close();
}

void UAlert::addIcon(const URect& frame, bool caution)
{
    // The bundle's Resources: the application's icon when the program
    // brings one, else the caution or stop sign.
    std::string contents;
    if (!Platform::getStandardFolder(Platform::kContentsFolder, contents)) return;
    const std::filesystem::path resources = std::filesystem::path(contents) / "Resources";
    std::filesystem::path file = resources / "application.png";
    // With an error code, exists reports a failed lookup as false instead of throwing, so an
    // unreadable folder merely leaves the alert without its icon.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) file = resources / (caution ? "caut.png" : "stop.png");
    if (!std::filesystem::exists(file, error)) return;
    const std::u16string native = std::filesystem::path(file).u16string();
    auto* path = new FNPath(native.c_str(), FNPath::kFile);
    auto* bitmap = new UDIBitmap(path, 32);
    path->releaseRef();
    auto* image = new UImage(frame, bitmap);
    bitmap->releaseRef();
    addView(image);
}

// Finds the size of the message area: the width from the longest unwrapped line, bounded below,
// and the height from the text wrapped to that width. It also fills widths[] through
// computeButtonWidths.
void UAlert::measureMessage(const char16* text, const UFont& font, URect& out)
{
    const int32 m = dialogScheme()->getMetric(UScheme::kMargin);
    UFont measuring(font);
    int32 lineWidth = 0;
    std::u16string all(text ? text : u"");
    size_t start = 0;
    // The test includes the end position, so an empty text or one ending in a line break still
    // gets a pass with an empty line. For "ab\nc" the starts are 0 and 3, and 5 ends the loop.
    while (start <= all.size())
    {
        size_t end = all.find(u'\n', start);
        if (end == std::u16string::npos) end = all.size();
        const std::u16string line = all.substr(start, end - start);
        lineWidth = std::max(lineWidth, measuring.getStringWidth(line.c_str()));
        start = end + 1;
    }
    // With m = 10, a line of 300 gives 330, which the button minimum raises to 350; a line of 500
    // gives 530, is cut to 450 and wraps; a line of 600 gives 630, lies above the limit of 599 and
    // stays 630.
    int32 w = 3 * m + lineWidth;
    if (w <= 599) w = std::min(w, 450);
    w = std::max(w, computeButtonWidths());
    const int32 textHeight = UFormatString::getTextHeight(all.c_str(), w - 10, font);
    const int32 h = std::max(64, 3 * m + textHeight);
    out = URect(2 * m + kIconSize, m, 2 * m + kIconSize + w, m + h);
}

// Fills widths[], with 0 for an absent button, and returns their sum but at least 350.
// measureMessage uses that as a lower bound for the message width.
int32 UAlert::computeButtonWidths()
{
    UFont font(dialogScheme()->getFont(0));
    UScheme* current = applicationScheme();
    const int32 grid = current->getMetric(UScheme::kMargin);
    int32 sum = 0;
    for (int32 i = 0; i < 3; ++i)
    {
        if (!buttons[i])
        {
            widths[i] = 0;
            continue;
        }
        int32 w = font.getStringWidth(buttons[i]) + 20;
        // A zero margin would divide by zero below; in that case neither the rounding nor the
        // minimum width applies.
        if (grid != 0)
        {
            // Rounds up to the next multiple of the grid: a title 73 wide becomes 93 with its
            // padding, and on a grid of 10 that gives (93 + 9) / 10 * 10 = 100.
            w = (w + grid - 1) / grid * grid;
            w = std::max(w, current->getMetric(2));
        }
        widths[i] = w;
        sum += w;
    }
    return std::max(sum, 350);
}

// Works on a copy of the frame and only reports the position; moving the window is left to the
// caller.
void UAlert::placeOnDesktop(UPoint& out)
{
    URect frame = getFrameRect();
    UDesktop::centerOnMainScreen(frame);
    out = UPoint(frame.left, frame.top);
}

// Places a view between message and buttons and widens the window for it. It uses up one reference
// to the view, also when it cannot place it, so a caller that wants to keep the view must retain
// it first.
void UAlert::insertView(UView* view)
{
    std::vector<UView*> found;
    collectButtons(this, true, found);
    UView* panel = getSubView(1);
    if (found.empty() || !panel || !view)
    {
        if (view) view->releaseRef();
        return;
    }
    const int32 m = dialogScheme()->getMetric(UScheme::kMargin);
    const URect panelFrame = panel->getFrameRect();
    int32 dy = view->getFrameRect().getHeight();
    const int32 dx = std::max(0, view->getFrameRect().getWidth() - panelFrame.getWidth());
    // Must be read before the buttons move, since the view takes the place where they stood.
    int32 y0 = found.front()->getFrameRect().top;
    // Without a message the view takes over the panel's place, and only the height difference is
    // added. For a panel 120 high, a view 80 high and m = 10, the buttons move by 80 - 120 + 10 =
    // -30, that is upwards; with a message they would move down by 90.
    if (!message || !*message)
    {
        panel->hide();
        y0 = panelFrame.top;
        dy -= panelFrame.getHeight();
    }
    for (UView* button : found)
    {
        URect moved = button->getFrameRect();
        moved.offset(dx, dy + m);
        button->setFrameRect(moved, true);
    }
    URect frame = view->getFrameRect();
    const int32 width = std::max(frame.getWidth(), panelFrame.getWidth());
    frame = URect(panelFrame.left, y0, panelFrame.left + width, y0 + frame.getHeight());
    view->setFrameRect(frame, false);
    addView(view);
    // The children already stand where they belong. Laying them out during the fit would shift the
    // buttons again, as they are attached to the right and bottom edges.
    setNoChildLayout(true);
    sizeToFit(m, m);
    setNoChildLayout(false);
}

// Swaps the code-built content for a template's view but keeps the alert's own buttons, so their
// tags and the path through update still work. A null view changes nothing, and the plain alert
// remains usable.
void UAlert::adoptTemplateView(UView* view)
{
    if (!view) return;
    const int32 m = dialogScheme()->getMetric(UScheme::kMargin);
    const int32 b = dialogScheme()->getMetric(UScheme::kButtonHeight);
    UFont font(0, 12);
    URect r;
    measureMessage(message, font, r);
    URect viewFrame = view->getFrameRect();
    viewFrame.right = viewFrame.left + r.getWidth() + 14 * m;
    viewFrame.bottom = viewFrame.top + r.getHeight() + 10 * m + b;
    view->setFrameRect(viewFrame, false);

    std::vector<UView*> found;
    // Done before the template's view is added, so the template's own buttons are not collected.
    // The search stays shallow because the buttons found are removed from this window directly.
    collectButtons(this, false, found);
    bool bitmapButtons = false;
    // Removing leaves the alert's reference with us: the buttons move on to
    // the row, the rest of the code-built content goes.
    for (UView* button : found)
    {
        bitmapButtons = bitmapButtons || button->isA("UBmpTextButton");
        removeView(button);
    }
    // Takes index 0 each time, since every removal moves the remaining views up.
    while (countSubViews() > 0)
    {
        UView* rest = getSubView(0);
        removeView(rest);
        rest->release();
    }
    // The panel went with the rest, so the pointer would dangle.
    messagePanel = nullptr;
    addView(view);
    setNoChildLayout(true);
    sizeToFit(0, 0);
    setNoChildLayout(false);
    view->setAttachment(kAttachAll);

    const int32 W = getWidth();
    const int32 H = getHeight();
    URect rowFrame(2 * m, H - b - 2 * m, W - 2 * m, H);
    if (bitmapButtons) rowFrame.offset(0, 2);
    auto* row = new URowColumn(URect(0, 0, 0, b), UViewLayouter::kHorizontal);
    row->setMargins(0, 0, bitmapButtons ? -2 : m, 0);
    // The constructor added the buttons from right to left, and the row needs them from left to
    // right. Picking the smallest left edge each time turns edges 300, 190, 80 into 80, 190, 300,
    // so the first button ends up rightmost again.
    while (!found.empty())
    {
        auto leftmost = std::min_element(found.begin(), found.end(),
                                         [](UView* a, UView* c)
                                         { return a->getFrameRect().left < c->getFrameRect().left; });
        UView* button = *leftmost;
        button->setAttachment(0);
        button->sizeToFit(0, 0);
        row->addView(button); // takes over the reference the alert held
        found.erase(leftmost);
    }
    row->sizeToFit(0, 0);
    auto* align = new UAlignView(rowFrame, UAlignView::kRight);
    align->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
    align->addView(row);
    addView(align);
    // Keeps at least four margins free beside the buttons by widening the window by what is
    // lacking: with m = 10, a spare of 25 makes it 15 wider.
    const int32 spare = align->getWidth() - row->getWidth();
    if (spare < 4 * m)
    {
        URect grown = getFrameRect();
        grown.right += 4 * m - spare;
        setFrameRect(grown, true);
    }
}

// ---- UAlert: the program's alerts ------------------------------------------

int32 UAlert::present(const Request& request)
{
    if (Presenter hook = testPresenter.load()) return hook(request);
    // The bridge blocks this thread until the GUI thread answers; its notify calls present again
    // there, where this test no longer applies. Releasing the bridge is fine even if the message
    // is still queued, as its params hold a reference of their own.
    if (!UController::isMainThread())
    {
        auto* bridge = new UThreadUI;
        const int32 answer = bridge->present(request);
        bridge->releaseRef();
        return answer;
    }
    return presentOnGuiThread(request);
}

// Differs from ask only in the question flag, which asks for the caution icon and lets a "Don't
// Save" button turn the alert into the save question.
int32 UAlert::showMessage(const char16* text, const char16* button1, const char16* button2,
                          const char16* button3, bool* checked)
{
    return present(FAlertRequest::make(text, button1, button2, button3, checked, false));
}

int32 UAlert::ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                  bool* checked)
{
    return present(FAlertRequest::make(text, button1, button2, button3, checked, true));
}

void UAlert::setUseSystemAlerts(bool state)
{
    useSystemAlerts.store(state);
}

bool UAlert::usesSystemAlerts()
{
    return useSystemAlerts.load();
}

QUIVRA_OPTIONAL_SEAM(uAlertSetPresenterSeam, "UAlert::setPresenter", "frame_gui");

// Hands back the previous presenter so that the caller can put it back later; null returns to the
// normal presentation.
UAlert::Presenter UAlert::setPresenter(Presenter presenter)
{
    uAlertSetPresenterSeam.setInstalled(presenter != nullptr);
    return testPresenter.exchange(presenter);
}

void UAlert::setWorkerRequestsClosed(bool closed)
{
    workerRequestsClosed.store(closed);
}

// Takes over the caller's reference to the window. The result is read after the release, so the
// variable must not live inside the window.
int32 UAlert::runAlertWindow(UModalDialog* window, int32* resultVariable)
{
    if (!window) return 0;
    // The idle passes go on while the alert is up (meters, a worker's
    // progress): marking them busy would stop every idle client.
    window->setStateFlag80(false);
    window->runModal();
    // Closing may already have disposed of the window, and this must not happen twice.
    if (!window->isDisposed()) window->dispose();
    window->release();
    return resultVariable ? *resultVariable : 0;
}

// Does nothing when the program already has the keyboard focus. Without a given window it tries
// the active one, then the front document window; false means that no request was made.
bool UAlert::requestAttention(UWindow* window)
{
    Platform::Display& display = UPlatformDisplay::get();
    if (display.hasKeyboardFocus()) return false;
    UWindow* target = window;
    if (!target) target = UDesktop::getActiveWindow();
    if (!target) target = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
    if (!target || !target->getPlatformWindow()) return false;
    display.requestAttention(target->getPlatformWindow(), true);
    // Each request is paired with a timer, whose tick withdraws it again.
    stopNotification().start(target->getPlatformWindow());
    return true;
}

// ---- UCustomAlert --------------------------------------------------------------

UCustomAlert::UCustomAlert(UView* insertedView) : view(insertedView) {}

// A null name becomes an empty one, and run then shows the plain alert.
UCustomAlert::UCustomAlert(UIDescription* source, const char8* name)
    : description(source), templateName(name ? name : "")
{
}

UCustomAlert::~UCustomAlert() = default;

// Builds a plain alert and fills it in one of three ways: with the view given, with a template of
// the application's description, or with one from a description of its own. If none applies, or
// the template yields no view, the plain alert is shown.
int32 UCustomAlert::run(int32* resultVariable, const char16* text, const char16* button1,
                        const char16* button2, const char16* button3, bool* checked)
{
    alert = new UAlert(resultVariable, text, button1, button2, button3, checked, windowStyle);
    if (view)
    {
        // insertView uses up a reference, so this one is taken for it and the existing one stays
        // untouched.
        view->retain();
        alert->insertView(view);
    }
    else if (!description && !templateName.empty())
    {
        // The text has to be in place before the view is created, so that the template can pick up
        // "message" while it is built. A value left from an earlier run is reused rather than
        // added twice.
        UValue* shown = findValue("message");
        if (!shown) shown = addStringValue(nullptr, 0, "message");
        if (shown) shown->setText(text ? text : u"", false);
        UView* built =
            UIWizard::instance()->createView(templateName.c_str(), static_cast<IController*>(this));
        alert->adoptTemplateView(built);
    }
    else if (description && !templateName.empty())
    {
        // A description of its own (a plug-in's) is built by a wizard of its
        // own; the application wizard exists first, so that it stays current.
        UIWizard::instance();
        auto* wizard = new UIWizard;
        wizard->setDescription(description);
        UView* built = wizard->createView(templateName.c_str(), static_cast<IController*>(this));
        wizard->release();
        if (built) alert->insertView(built);
    }
    // The size reached so far becomes the minimum: the user may enlarge the alert but not shrink
    // it below its content.
    URect limits(alert->getWidth(), alert->getHeight(), 0x7FFFFFFF, 0x7FFFFFFF);
    alert->setSizeLimits(limits);
    UAlert* running = alert;
    const int32 answer = UAlert::runAlertWindow(running, resultVariable);
    // runAlertWindow has released the window, so the member must not go on pointing to it.
    alert = nullptr;
    return answer;
}

// Starts from 0, so the alert does not ask for the caution icon.
int32 UCustomAlert::runAlert(const char16* text, const char16* button1, const char16* button2,
                             const char16* button3, bool* checked)
{
    int32 resultVariable = 0;
    return run(&resultVariable, text, button1, button2, button3, checked);
}

// ---- UAlertImp -----------------------------------------------------------------

tresult UAlertImp::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Two interface ids are answered; for any other the output is set to null, so the caller is
    // not left with a stale pointer.
    if (!obj) return Veltraxon::kInvalidArgument;
    if (Veltraxon::iidEqual(iid, Veltraxon::IAlert::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<Veltraxon::IAlert*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

// The interface has no check box for messages; only ask passes a flag on.
int32 UAlertImp::showMessage(const char16* text, const char16* button1, const char16* button2,
                             const char16* button3)
{
    return UAlert::showMessage(text, button1, button2, button3, nullptr);
}

int32 UAlertImp::ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                     bool* checked)
{
    return UAlert::ask(text, button1, button2, button3, checked);
}

// One shared instance, made at the first call and kept for the life of the program; those who ask
// for it do not own it.
UAlertImp* UAlertImp::getInstance()
{
    static UAlertImp instance;
    return &instance;
}

Veltraxon::FUnknown* UAlertImp::getHostInstance()
{
    return getInstance();
}

// ---- UThreadUI ----------------------------------------------------------------

UThreadUI::~UThreadUI()
{
    // Drops the reference runModal took for the last dialog.
    if (dialog) dialog->releaseRef();
}

int32 UThreadUI::showMessage(const char16* text, const char16* button1, const char16* button2,
                             const char16* button3, bool* checked)
{
    return present(FAlertRequest::make(text, button1, button2, button3, checked, false));
}

int32 UThreadUI::ask(const char16* text, const char16* button1, const char16* button2, const char16* button3,
                     bool* checked)
{
    return present(FAlertRequest::make(text, button1, button2, button3, checked, true));
}

int32 UThreadUI::present(const FAlertRequest& request)
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger || workerRequestsClosed.load()) return 0;
    auto* params = new UAlertParams(request, this); // read back after the wait
    auto* message = new FMessage("alert");
    message->setObject("params", params, 2);
    const bool answered = post(messenger, message);
    int32 answer = 0;
    // After an abandoned wait the GUI thread may still be working with the params, so neither the
    // answer nor the flag is taken over; the caller gets 0 and its flag stays as it was.
    if (answered)
    {
        std::lock_guard<std::mutex> guard(mutex);
        answer = result;
        if (request.checked) *request.checked = params->checked;
    }
    params->releaseRef();
    return answer;
}

// Tells only whether the dialog was run, 1 or 0, not how it ended. The bridge keeps one dialog at
// a time, and a new one replaces the last.
int32 UThreadUI::runModal(UModalDialog* modal)
{
    if (!modal) return 0;
    FMessenger* messenger = FMessenger::instance();
    if (!messenger || workerRequestsClosed.load()) return 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        modal->retain(); // the GUI thread may still run it after a wait ended early
        if (dialog) dialog->releaseRef();
        dialog = modal;
    }
    auto* message = new FMessage("runModal");
    message->setObject("dlg", modal, 0);
    auto* hold = new UThreadUIHold(this);
    message->setObject("ui", hold, 2);
    hold->releaseRef();
    return post(messenger, message) ? 1 : 0;
}

// Posts the message and blocks until finish has run, or gives up. It disposes of the message
// either way: released here if refused, otherwise handed to the messenger.
bool UThreadUI::post(FMessenger* messenger, FMessage* message)
{
    // Quitting, or a messenger that went, never answers: a request still
    // queued then finds this bridge marked and shows nothing.
    auto givenUp = [messenger]
    {
        return workerRequestsClosed.load() || UController::instance().isQuitRequested() ||
               FMessenger::instance() != messenger;
    };
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Reset under the lock before posting; a done left over from an earlier request would end
        // this wait at once with the old answer.
        done = false;
        if (abandoned || givenUp())
        {
            // The mark is not taken back, so later requests on this bridge also return at once.
            abandoned = true;
            message->releaseRef();
            return false;
        }
    }
    messenger->postMessage(this, message, false);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Tested before giving up, so an answer that has already arrived counts even while the
            // program is quitting.
            if (done) return true;
            if (givenUp())
            {
                abandoned = true;
                return false;
            }
        }
        // A timed wait, because quitting or a vanished messenger sends no signal here. It also
        // covers a signal given between the unlock and the wait: the next round finds done set.
        answered.waitTimed(20);
    }
}

// The receiving end on the GUI thread. Its two messages count as handled even when an abandoned
// request shows nothing; others return false.
bool UThreadUI::notify(FMessage& message)
{
    if (message.isMessage("alert"))
    {
        auto* params = static_cast<UAlertParams*>(message.getObject("params"));
        if (!params) return true;
        {
            // The lock covers the flag alone. Held during the alert it would block the waiting
            // thread, which takes the same mutex in every round.
            std::lock_guard<std::mutex> guard(mutex);
            if (abandoned) return true;
        }
        // The whole request, so that a message alert keeps its check box too.
        finish(UAlert::present(params->toRequest()));
        return true;
    }
    if (message.isMessage("runModal"))
    {
        UModalDialog* modal = nullptr;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (abandoned) return true;
            modal = dialog;
            // Taken under the lock, so the dialog survives its own run even if the bridge swaps it
            // for another meanwhile.
            if (modal) modal->retain();
        }
        if (modal)
        {
            modal->runModal();
            modal->releaseRef();
        }
        finish(1);
        return true;
    }
    return false;
}

// Answer and done flag change together under the lock, so a waiter that sees done also sees the
// matching result. The signal follows the unlock, so a woken thread can take the mutex straight
// away.
void UThreadUI::finish(int32 answer)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        result = answer;
        done = true;
    }
    answered.signalAll();
}
