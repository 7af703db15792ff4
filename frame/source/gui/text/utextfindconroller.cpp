/*
 * Connects the find panel's values to a search in the view that shows the buffer. The constructor
 * fills the values from the settings group, openFindPanel builds a window whose controls work on
 * them, and update turns their changes into a search or a close. Each search moves its text to the
 * front of the history value, while the stored history changes only in storeSettings. The
 * controller holds a reference to the buffer for its whole life, but follows the panel only as a
 * dependent.
 */
#include "gui/text/utextfindconroller.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uguidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utexteditorbuffer.h"
#include "gui/text/utexteditorview.h"
#include "gui/text/utextengine.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"

#include <string>

// The control names, and the menu name "history", are those the constructor gives its values, so a
// rename has to be made in both places.
const char* const UTextFindConroller::kTemplate =
    "<template name=\"FindTextDialog\" title=\"Find\" style=\"panelstyle|rememberpos\" size=\"50,50,320,90\">"
    "<font name=\"label\"><control class=\"combobox\" name=\"findText\" menu=\"history\" "
    "size=\"10,10,200,20\" "
    "style=\"border|always-notify|no-navigation\" just=\"left\" /></font>"
    "<checkbox name=\"matchCase\" title=\"Match case\" size=\"10,40,10,20\" attach=\"left\"/>"
    "<checkbox name=\"matchWholeWord\" title=\"Match whole word\" size=\"10,60,10,20\" attach=\"left\"/>"
    "<button name=\"findNext\" title=\"Find Next\" size=\"230,10,80,scheme.buttonheight\" attach=\"left\"/>"
    "<button name=\"close\" title=\"Close\" size=\"230,findNext.bottom+5,80,scheme.buttonheight\" "
    "attach=\"left\"/></template>";

UTextFindConroller::UTextFindConroller(UTextEditorBuffer* given, const char8* name)
    : buffer(given), settingsName(name ? name : "")
{
    // Balanced by the release in the destructor.
    if (buffer) buffer->retain();
    FDefaults* settings = group();
    if (settings)
    {
        // An existing list is taken from the settings group; otherwise a new one is put there.
        // Without a group `history` stays null, and the panel works with an empty history that is
        // not stored.
        history = dynamic_cast<CmLinkedList*>(settings->getObject("FindHistory", "CmLinkedList"));
        if (!history)
        {
            history = new CmLinkedList;
            history->ownership = 1;
            settings->setObject("FindHistory", history);
        }
    }
    addStringValue(this, kFindTextTag, "findText");
    addBoolValue(this, kFindNextTag, "findNext");
    addBoolValue(this, kCloseTag, "close");
    UValue* matchCase = addBoolValue(this, kMatchCaseTag, "matchCase");
    UValue* wholeWord = addBoolValue(this, kWholeWordTag, "matchWholeWord");
    auto* list = static_cast<UStringListValue*>(addStringListValue(this, kHistoryTag, "history"));
    if (settings)
    {
        matchCase->setValue(settings->getInt("Match Case") != 0);
        wholeWord->setValue(settings->getInt("Match Whole Word") != 0);
    }
    // Entries that are not strings are skipped and do not count towards the limit, as it is tested
    // against the filled list.
    for (int32 i = 0; history && i < history->count() && list->count() < kMaximumHistory; ++i)
        if (auto* entry = dynamic_cast<CmString*>(history->at(i)))
        {
            Veltraxon::String text(*entry);
            text.toWideString();
            if (text.text16()) list->appendString(text.text16());
        }
    // The front entry is the latest search, since search() prepends, so the field starts with it.
    if (list->count() > 0) static_cast<UStringValue*>(findValue("findText"))->setString(list->getString(0));
}

UTextFindConroller::~UTextFindConroller()
{
    // Takes this object off the panel's dependents, so that the window does not go on to notify a
    // destroyed controller.
    setPanel(nullptr);
    if (buffer) buffer->releaseRef();
}

FDefaults* UTextFindConroller::group() const
{
    FDefaultPool* pool = FDefaultPool::instance();
    // An empty settings name means that nothing is loaded or stored; callers must handle null.
    return pool && !settingsName.empty() ? pool->getDefaults(settingsName.c_str(), 0, true) : nullptr;
}

void UTextFindConroller::setPanel(UWindow* window)
{
    // Keeps the same window from being given this dependent twice.
    if (window == panel) return;
    if (panel) panel->removeDependent(this);
    panel = window;
    if (panel) panel->addDependent(this);
}

void UTextFindConroller::update(CmObject* sender, int32 message)
{
    // Panel messages end here and do not reach the base class. On message 2 the pointer is cleared
    // directly, not through setPanel, which would call back into the window that is going.
    if (sender && sender == panel)
    {
        // The panel's window goes.
        if (message == 2) panel = nullptr;
        return;
    }
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value || indexOfValue(value) < 0) return UValueContainer::update(sender, message);
    switch (value->getTag())
    {
    case kFindNextTag:
        // Only a nonzero value searches, so setting the button's value back to 0 does not search
        // again.
        if (value->getValue() != 0) search(false);
        break;
    case kFindTextTag:
        search(true);
        break;
    case kCloseTag:
        if (value->getValue() != 0 && panel && !panel->isDisposed())
        {
            // Closed after the click that asked for it has been handled.
            UWindow::deferClose(panel);
            storeSettings();
        }
        break;
    // The check boxes start nothing themselves; search() reads their values when it runs.
    default:
        break;
    }
}

void UTextFindConroller::search(bool)
{
    Veltraxon::String text(static_cast<UStringValue*>(findValue("findText"))->getString());
    text.toWideString();
    // These returns come before the history is touched, so a text is remembered only if there is a
    // view to search in.
    if (text.isEmpty() || !text.text16() || !buffer) return;
    auto* view = dynamic_cast<UTextEditorView*>(buffer->getView());
    if (!view) return;
    auto* list = static_cast<UStringListValue*>(findValue("history"));
    const int32 at = list->indexOf(text.text16());
    // Removing the old entry first keeps each text once: with "b", "a" in the list, searching "a"
    // gives "a", "b". A new text added to 31 entries makes 32, and the loop below drops the last.
    if (at >= 0) list->removeAt(at);
    list->prependString(text.text16());
    while (list->count() > kMaximumHistory)
        list->removeAt(list->count() - 1);
    int32 flags = 0;
    if (getIntValueOf(kMatchCaseTag)) flags |= UTextEngine::kMatchCase;
    if (getIntValueOf(kWholeWordTag)) flags |= UTextEngine::kWholeWord;
    view->findTextWith(text.text16(), flags);
}

void UTextFindConroller::storeSettings()
{
    FDefaults* settings = group();
    if (!settings || !history) return;
    // Rebuilt from the history value in the same order, so the latest search is again first when
    // the constructor reads the list.
    history->removeAll();
    history->ownership = 1;
    auto* list = static_cast<UStringListValue*>(findValue("history"));
    for (int32 i = 0; i < list->count(); ++i)
        history->append(new CmString(list->getString(i)));
    settings->setInt("Match Case", getIntValueOf(kMatchCaseTag) != 0);
    settings->setInt("Match Whole Word", getIntValueOf(kWholeWordTag) != 0);
}

namespace
{

// Depth first: the first control that takes the focus and shows `value`.
UControl* textFindControlOf(UView* view, UValue* value)
{
    if (!view) return nullptr;
    // Compares the value object itself, so the field is found in a custom template whatever its
    // layout. A control that shows the value but takes no focus is passed over and its subviews
    // are still searched.
    if (auto* control = dynamic_cast<UControl*>(view))
        if (control->getValue() == value && control->wantsFocus()) return control;
    for (int32 i = 0; i < view->countSubViews(); ++i)
        if (UControl* found = textFindControlOf(view->getSubView(i), value)) return found;
    return nullptr;
}

} // namespace

UWindow* UTextFindConroller::openFindPanel(const char8* templateName)
{
    const bool builtIn = !templateName || !*templateName;
    const char8* name = builtIn ? "FindTextDialog" : templateName;
    if (builtIn && !UGuiDescription::hasTemplate(name))
    {
        // Appended in place: g++ 12 at -O2 misreads the temporaries of a chain of + as out of bounds.
        std::string skin;
        skin.reserve(std::char_traits<char>::length(kTemplate) + 64);
        skin.append("<skin><templates>").append(kTemplate).append("</templates></skin>");
        UIWizard::instance()->parseText(skin.c_str());
    }
    UView* view = UGuiDescription::createView(name, this);
    if (!view) return nullptr;
    auto* base = dynamic_cast<UBaseView*>(view);
    if (!base)
    {
        // Takes the view's frame before the next statement moves the view to the origin. In the
        // other order the position from the template would be lost.
        base = new UBaseView(view->getFrameRect(), 0, nullptr);
        view->setFrameRect(URect(0, 0, view->getFrameRect().getWidth(), view->getFrameRect().getHeight()),
                           false);
        base->addView(view);
        base->setController(this);
    }
    Veltraxon::String stateName;
    stateName.assign(settingsName.c_str());
    stateName.toWideString();
    base->setSettingsName(stateName.text16());
    // A failed windowize also makes the result null; no panel is recorded then, and the release
    // below still gives up this method's reference.
    UWindow* window = UBaseView::windowize(base, UBaseView::kPanel) ? base->getWindow() : nullptr;
    if (window)
    {
        if (UControl* field = textFindControlOf(window, findValue("findText"))) window->setFocus(field);
        setPanel(window);
    }
    base->releaseRef(); // the panel holds the view
    return window;
}

bool UTextFindConroller::notify(FMessage& message)
{
    // The test for a null buffer keeps a message without a model from matching a controller
    // without a buffer.
    if (message.isMessage("ModelCompare")) return buffer && message.getObject("Model") == buffer;
    if (message.isMessage("Windowized"))
    {
        auto* window = dynamic_cast<UWindow*>(message.getObject("Window"));
        if (!window) return false;
        if (UControl* field = textFindControlOf(window, findValue("findText"))) window->setFocus(field);
        // Answers true for a window even when no field was found to take the focus.
        return true;
    }
    return false;
}
