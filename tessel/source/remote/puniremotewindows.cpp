/*
 * Builds the setup window and the status panel of a remote, stacks the setup view's panels, and
 * implements a radio group on top of on/off values. The panel's toggle drives the setup window
 * through update, and the setup window reports its closing back to the panel, which then drops the
 * toggle. Both windows start at a shared point and write their place back while still visible. The
 * radio group stores its number only in its own update, after a choice reports its change, and a
 * switching flag keeps its own corrections from being heard as new input.
 */
#include "remote/puniremotewindows.h"

#include "base/messages/fmessage.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/windows/udesktop.h"
#include "remote/puniremote.h"
#include "remote/remotetext.h"

using RemoteText::translated;
using Veltraxon::String;

namespace UniRemoteWindows
{
// Returned by reference, so keepPosition writes to the very point that the next window's
// constructor reads.
UPoint& setupWindowLocation()
{
    static UPoint point(50, 50);
    return point;
}

UPoint& statusWindowLocation()
{
    static UPoint point(50, 50);
    return point;
}
} // namespace UniRemoteWindows

using UniRemoteWindows::setupWindowLocation;
using UniRemoteWindows::statusWindowLocation;

namespace RemoteWindows
{
PUniRemoteSetupWindow* gSetupWindow = nullptr;

int32 schemeMetric(int32 index, int32 fallback)
{
    UScheme* scheme = UScheme::current();
    return scheme ? scheme->getMetric(index) : fallback;
}

String titleOf(PUniRemote* remote)
{
    String title(remote ? remote->getTitleString() : String(u""));
    title.toWideString();
    return title;
}

String setupTitleOf(PUniRemote* remote)
{
    // A null remote gives an empty name here, so the title is still formed, with nothing before
    // the suffix.
    String name = titleOf(remote);
    String title;
    title.printf(translated(u"%s Setup"), name.text16() ? name.text16() : u"");
    title.toWideString();
    return title;
}
} // namespace RemoteWindows

using namespace RemoteWindows;

// ---------------------------------------------------------------------------
// PUniRemoteSetupWindow

PUniRemoteSetupWindow::PUniRemoteSetupWindow(PUniRemote* remote)
    : UDocWindow(URect(setupWindowLocation().x, setupWindowLocation().y, setupWindowLocation().x + 50,
                       setupWindowLocation().y + 50),
                 kStyle, setupTitleOf(remote).text16()),
      remote(remote)
{
    // Without a remote, or when it makes no view, the window stays empty at the 50 by 50 frame
    // given to the base.
    CmObject* made = remote ? remote->createView(PUniRemote::kSetupViewKind, 0) : nullptr;
    if (made && !made->isA("UView"))
    {
        // The reference from createView is given up here, and the null pointer then skips the
        // layout; this check is what makes the static_cast below valid.
        made->releaseRef();
        made = nullptr;
    }
    if (auto* view = static_cast<UView*>(made))
    {
        const int32 margin = schemeMetric(UScheme::kMargin, 4);
        URect frame = view->getFrameRect();
        const int32 width = frame.getWidth();
        const int32 height = frame.getHeight();
        view->setFrameRect(URect(margin, margin, margin + width, margin + height), false);
        // With a margin of 4, a 300 by 200 view sits at (4, 4, 304, 204) in a window of 308 by
        // 208.
        setSize(Veltraxon::Point(width + 2 * margin, height + 2 * margin));
        view->setAttachment(UView::kAttachAll);
        addView(view);
    }
    setPosition(setupWindowLocation());
    gSetupWindow = this;
}

PUniRemoteSetupWindow::~PUniRemoteSetupWindow()
{
    // The comparison leaves the entry alone when it already names another window.
    if (gSetupWindow == this) gSetupWindow = nullptr;
}

PUniRemoteSetupWindow* PUniRemoteSetupWindow::getOpen()
{
    return gSetupWindow;
}

void PUniRemoteSetupWindow::keepPosition()
{
    // A hidden window leaves the shared point untouched, so the place saved by hide survives a
    // later dispose.
    if (!isVisible()) return;
    UPoint where;
    getPosition(where);
    setupWindowLocation().x = where.x;
    setupWindowLocation().y = where.y;
}

// The flag stops a loop: kClosing makes the status window set its toggle to 0, whose change calls
// close here again, and that inner call returns true at once.
bool PUniRemoteSetupWindow::close()
{
    if (closing) return true;
    // Closing lets the window go: kept until the flag is put back.
    retain();
    closing = true;
    // Sent before the base closes, while the window is still whole and its dependents can react to
    // it.
    changed(kClosing);
    const bool closed = UDocWindow::close();
    closing = false;
    releaseRef();
    return closed;
}

void PUniRemoteSetupWindow::dispose()
{
    keepPosition();
    // From here on getOpen no longer hands out this window, even if a reference keeps the object
    // alive for longer.
    if (gSetupWindow == this) gSetupWindow = nullptr;
    UDocWindow::dispose();
}

bool PUniRemoteSetupWindow::hide()
{
    // Must come before the base call, since keepPosition ignores a window that is no longer
    // visible.
    keepPosition();
    return UDocWindow::hide();
}

// ---------------------------------------------------------------------------
// PUniRemoteStatusWindow

PUniRemoteStatusWindow::PUniRemoteStatusWindow(PUniRemote* remote)
    : UPanel(URect(statusWindowLocation().x, statusWindowLocation().y, statusWindowLocation().x + 100,
                   statusWindowLocation().y + 30),
             kStyle, titleOf(remote).text16()),
      remote(remote)
{
    setupToggle = new UValue;
    setupToggle->setImmediateNotify(true);
    setupToggle->addDependent(this);

    const int32 margin = schemeMetric(UScheme::kMargin, 4);
    const int32 height = schemeMetric(UScheme::kDataFieldHeight, 16);
    if (remote)
    {
        bankMenu = new UOptionMenu(URect(margin, margin, margin + 130, margin + height), &remote->getBankValue(),
                                   UOptionMenu::kFramed);
        if (UScheme* scheme = UScheme::current())
        {
            UFont font(scheme->getFont(4));
            font.setColor(scheme->getColor(13));
            bankMenu->setFont(font);
        }
        addView(bankMenu);
    }
    // The switch that wants the setup window, right of the bank menu.
    auto* toggle = new UCheckBox(URect(margin + 130 + margin, margin, margin + 130 + margin + 60, margin + height),
                                 setupToggle, translated(u"Setup"));
    addView(toggle);
    // With the fallbacks 4 and 16 the menu spans x 4 to 134 and the toggle 138 to 198, which gives
    // 202 by 24. Without a remote the menu's place stays empty.
    setSize(Veltraxon::Point(margin + 130 + margin + 60 + margin, margin + height + margin));
    setPosition(statusWindowLocation());
}

PUniRemoteStatusWindow::~PUniRemoteStatusWindow()
{
    // Ends the registration with the setup window first, so that it cannot send kClosing to a
    // panel that is gone.
    watchSetupWindow(nullptr);
    if (setupToggle)
    {
        setupToggle->removeDependent(this);
        setupToggle->releaseRef();
        setupToggle = nullptr;
    }
}

// Keeps the panel registered with at most one setup window; null just stops watching. The early
// return prevents a second registration with the same window.
void PUniRemoteStatusWindow::watchSetupWindow(PUniRemoteSetupWindow* window)
{
    if (window == watched) return;
    if (watched) watched->removeDependent(this);
    watched = window;
    if (watched) watched->addDependent(this);
}

void PUniRemoteStatusWindow::update(CmObject* sender, int32 message)
{
    if (sender && sender == setupToggle)
    {
        if (message != UValue::kChanged) return;
        if (setupToggle->getValue() != 0)
        {
            if (PUniRemoteSetupWindow* open = PUniRemoteSetupWindow::getOpen())
                open->bringToFront();
            else
            {
                auto* window = new PUniRemoteSetupWindow(remote);
                // Watched before it is shown, so that no closing goes unheard.
                watchSetupWindow(window);
                window->show();
                UDesktop::addWindow(window);
            }
        }
        else if (PUniRemoteSetupWindow* open = PUniRemoteSetupWindow::getOpen())
            open->close();
        return;
    }
    // The setup window tells its closing and its going (2); its size changes
    // (1) are no concern of the toggle.
    if (sender && sender == watched && message == PUniRemoteSetupWindow::kClosing)
    {
        watchSetupWindow(nullptr);
        // The toggle is already 0 when switching it off caused the closing; it is still on when
        // the window was closed by other means.
        if (setupToggle && setupToggle->getValue() != 0)
        {
            setupToggle->setValue(0);
            setupToggle->changed(UValue::kChanged);
        }
        return;
    }
    UPanel::update(sender, message);
}

void PUniRemoteStatusWindow::keepPosition()
{
    if (!isVisible()) return;
    UPoint where;
    getPosition(where);
    statusWindowLocation().x = where.x;
    statusWindowLocation().y = where.y;
}

void PUniRemoteStatusWindow::dispose()
{
    keepPosition();
    UPanel::dispose();
}

bool PUniRemoteStatusWindow::hide()
{
    keepPosition();
    return UPanel::hide();
}

// ---------------------------------------------------------------------------
// PUniRemoteContainerView

PUniRemoteContainerView::PUniRemoteContainerView(const URect& frame) : URowColumn(frame, UViewLayouter::kVertical)
{
}

PUniRemoteContainerView::~PUniRemoteContainerView()
{
    for (UView* child : subViews()) child->removeDependent(this);
}

bool PUniRemoteContainerView::addView(UView* view)
{
    if (!view) return false;
    // Registered first and taken back if the base refuses the view, so only views in the column
    // stay registered.
    view->addDependent(this);
    if (URowColumn::addView(view)) return true;
    view->removeDependent(this);
    return false;
}

bool PUniRemoteContainerView::removeView(UView* view)
{
    if (view) view->removeDependent(this);
    return URowColumn::removeView(view);
}

void PUniRemoteContainerView::update(CmObject* /*sender*/, int32 message)
{
    // Dependents of the container get the child's message number as the container's own change and
    // need not know the single panels.
    changed(message);
}

// Answers true for "Apply" whatever the panels answer, even with none; other messages are refused
// without reaching them.
bool PUniRemoteContainerView::notify(FMessage& message)
{
    if (!message.isMessage("Apply")) return false;
    for (UView* child : subViews()) child->notify(message);
    return true;
}

// ---------------------------------------------------------------------------
// PRemoteRadioGroup

CM_IMPLEMENT_CLASS(PRemoteRadioGroup, UIntValue, 1);

PRemoteRadioGroup::PRemoteRadioGroup(const char8* name) : UIntValue(-1, -1), name(name ? name : "")
{
    setImmediateNotify(true);
}

PRemoteRadioGroup::~PRemoteRadioGroup()
{
    clearTarget();
    if (choices)
    {
        // The choices are told to forget the group before the container is released, as another
        // holder could keep them alive.
        for (int32 i = 0; i < choices->countValues(); ++i) choices->getValueAt(i)->removeDependent(this);
        choices->releaseRef();
    }
}

int32 PRemoteRadioGroup::countChoices() const
{
    return choices ? choices->countValues() : 0;
}

UValue* PRemoteRadioGroup::getChoice(int32 index) const
{
    // Covers a missing container and any index out of range, which lets switchChoice be called
    // with -1 and do nothing.
    return choices && index >= 0 && index < choices->countValues() ? choices->getValueAt(index) : nullptr;
}

int32 PRemoteRadioGroup::indexOfChoice(const CmObject* value) const
{
    for (int32 i = 0; i < countChoices(); ++i)
        if (getChoice(i) == value) return i;
    return -1;
}

void PRemoteRadioGroup::switchChoice(int32 index, bool on, bool notify)
{
    UValue* choice = getChoice(index);
    if (!choice) return;
    // The choices tell their changes at once; a quiet switch is not heard back.
    const bool wasSwitching = switching;
    if (!notify) switching = true;
    choice->setValue(on ? 1 : 0);
    switching = wasSwitching;
}

UValue* PRemoteRadioGroup::addChoice(const char8* choiceName, bool select)
{
    if (!choices) choices = new UValueContainer;
    UValue* choice = choices->addBoolValue(nullptr, 0, choiceName);
    if (!choice) return nullptr;
    // The switching flag only works if update runs inside setValue; a later notice would arrive
    // with the flag already down.
    choice->setImmediateNotify(true);
    choice->addDependent(this);
    // The maximum is the last valid index: -1 when empty, 0 after the first choice, 2 after the
    // third. A failed add returns before this.
    setMax(getMax() + 1);
    if (select)
    {
        selected = getMax();
        switchChoice(selected, true, true);
    }
    return choice;
}

UValue* PRemoteRadioGroup::findChoice(const char8* choiceName)
{
    return choices && choiceName ? choices->findValue(choiceName) : nullptr;
}

bool PRemoteRadioGroup::enableChoice(const char8* choiceName, bool enabled)
{
    UValue* choice = findChoice(choiceName);
    if (!choice) return false;
    choice->setEnabled(enabled);
    return true;
}

// The old target is dropped first, and clearTarget also resets the refusal flag, so the flag has
// to be set after it. An immediate update changes nothing while the group's value is -1.
void PRemoteRadioGroup::setTarget(UValue* value, bool updateNow, bool refuseWhenDisabled)
{
    clearTarget();
    target = value;
    if (target) target->addDependent(this);
    refuseWhenTargetDisabled = refuseWhenDisabled;
    if (updateNow && target) update(target, UValue::kChanged);
}

void PRemoteRadioGroup::clearTarget()
{
    if (target) target->removeDependent(this);
    target = nullptr;
    refuseWhenTargetDisabled = false;
}

// An unknown name yields index -1 and false; a choice already selected yields true without another
// switch.
bool PRemoteRadioGroup::selectByName(const char8* choiceName)
{
    UValue* choice = findChoice(choiceName);
    const int32 index = indexOfChoice(choice);
    if (index < 0) return false;
    if (index == selected) return true;
    selected = index;
    switchChoice(index, true, true);
    return true;
}

bool PRemoteRadioGroup::select(int32 index)
{
    if (index < -1 || index > getMax()) return false;
    if (index == -1)
    {
        // Only the remembered choice is cleared; the number and the switches stay. This is what
        // lets a following setValue(-1) really turn the current choice off.
        selected = -1;
        return true;
    }
    if (index == selected) return true;
    selected = index;
    switchChoice(index, true, true);
    return true;
}

// Stores nothing itself: the switched choice reports to update, which stores the number. While a
// choice is selected, -1 has no lasting effect, because update turns that choice on again.
void PRemoteRadioGroup::setValue(int32 index)
{
    if (index == getValue() || switching) return;
    if (index == -1)
        switchChoice(getValue(), false, true);
    else
        switchChoice(index, true, true);
}

void PRemoteRadioGroup::update(CmObject* sender, int32 message)
{
    if (!sender || message != UValue::kChanged || switching) return;
    if (target && sender == target)
    {
        const int32 wanted = target->getValue();
        // Equal values end the echo that arrives after the group has edited the target itself.
        if (getValue() >= 0 && getValue() != wanted) switchChoice(wanted, true, true);
        return;
    }
    const int32 index = indexOfChoice(sender);
    if (index < 0) return;
    UValue* choice = getChoice(index);
    const bool refuse = refuseWhenTargetDisabled && target && !target->isEnabled();
    if (choice->getValue() != 0)
    {
        if (refuse)
        {
            // Quietly undoes the switch; the stored number and the other choices stay as they
            // were.
            switchChoice(index, false, false);
            return;
        }
        // Going from choice 0 to 2 stores 2, then turns 0 and 1 off unheard. Otherwise each of
        // them would come back as a switch-off.
        switching = true;
        storeValue(index);
        selected = index;
        for (int32 i = 0; i < countChoices(); ++i)
            if (i != index) switchChoice(i, false, false);
        switching = false;
        // Sent after the flag is down and the switches agree, so dependents see one finished
        // change.
        changed(UValue::kChanged);
        if (target && target->getValue() != index) target->editValue(index);
        return;
    }
    // A choice cannot be switched off by itself.
    if (selected == -1)
    {
        if (getValue() == index)
        {
            storeValue(-1);
            changed(UValue::kChanged);
        }
        return;
    }
    // The chosen choice comes back on; a refused one that was never chosen
    // stays off.
    if (index == selected)
        switchChoice(index, true, false);
    else if (!refuse)
        switchChoice(selected, true, true);
}
