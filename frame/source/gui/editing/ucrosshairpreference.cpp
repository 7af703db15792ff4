/*
 * Backs the settings page of the cross-hair cursor with five values, made on demand by name, that
 * stand beside the global cursor settings. Edits stay in the values until apply copies them to the
 * globals; save writes the globals, so unapplied edits are not saved. Loading and restoring go the
 * other way, changing the globals first and then refreshing the values. The page is also a command
 * handler, and its command switches the global enabled setting directly.
 */
#include "gui/editing/ucrosshairpreference.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorselector.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucolor.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/uview.h"

#include <cstring>

namespace
{

bool crossHairPrefIs(const char8* name, const char8* other)
{
    return name && std::strcmp(name, other) == 0;
}

uint32 crossHairPrefRGB(const UColorValue* value)
{
    UColor color;
    value->getColor(color);
    return color.getRGB() & 0xFFFFFF;
}

} // namespace

UCrossHairPreference::UCrossHairPreference()
{
    GCommandManager::instance().addHandler(this);
}

UCrossHairPreference::~UCrossHairPreference()
{
    // Undoes the constructor's registration, so that the manager keeps no pointer to a destroyed
    // page.
    GCommandManager::instance().removeHandler(this);
    for (UValue* value :
         {enabledValue, static_cast<UValue*>(maskWidthValue), static_cast<UValue*>(maskColorValue),
          static_cast<UValue*>(lineColorValue), static_cast<UValue*>(lineStyleValue)})
        if (value)
        {
            // A control may still hold the value after the page's reference is gone, so the link
            // back to this page is cut before the release. Values that were never requested are
            // null and skipped.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
}

tresult UCrossHairPreference::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return GPreference::queryInterface(iid, obj);
}

bool UCrossHairPreference::notify(FMessage& message)
{
    if (message.isMessage("ColorCell Selected"))
    {
        // The colour cell control sends itself; its value is the colour.
        CmObject* cell = message.getObject("ColorCell");
        // The message may carry the control or the colour value itself; a control is replaced by
        // its value, and anything that is not a UColorValue is refused.
        if (cell && cell->isA("UControl")) cell = static_cast<UControl*>(cell)->getValue();
        if (!cell || !cell->isA("UColorValue")) return false;
        auto* value = static_cast<UColorValue*>(cell);
        UColor color;
        value->getColor(color);
        // When pickColor answers false the cell keeps its colour, but the message still counts as
        // handled.
        if (UColorSelector::pickColor(color)) value->setColor(color);
        return true;
    }
    // Both messages pass the same checks on the action; only Interpret goes on to toggle, while
    // CanInterpret merely reports that the command is known here.
    const bool can = message.isMessage("CanInterpret");
    if (!can && !message.isMessage("Interpret")) return false;
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(object);
    if (!crossHairPrefIs(action->getCategory().text8(), kCommandCategory) ||
        !crossHairPrefIs(action->getName().text8(), kCommandName))
        return false;
    if (!can)
    {
        UCrossHairCursor::setEnabled(!UCrossHairCursor::isEnabled());
        // Keeps an open page in step with the toggle; otherwise a later apply would write the old
        // state back.
        if (enabledValue) enabledValue->setValue(UCrossHairCursor::isEnabled() ? 1 : 0);
    }
    return GCommandManager::answer(message, 1);
}

// Copies the globals into those values that exist, overwriting edits not yet applied.
void UCrossHairPreference::refreshValues()
{
    const UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    if (enabledValue) enabledValue->setValue(s.enabled ? 1 : 0);
    if (maskWidthValue) maskWidthValue->setValue(s.maskWidth);
    if (maskColorValue) maskColorValue->setColor(UColor(s.maskColor));
    if (lineColorValue) lineColorValue->setColor(UColor(s.lineColor));
    if (lineStyleValue) lineStyleValue->setValue(s.lineStyle);
}

// Resets only the page's values; the global settings change when apply runs.
void UCrossHairPreference::revert()
{
    if (enabledValue) enabledValue->setValue(0);
    if (maskWidthValue) maskWidthValue->setValue(2);
    if (maskColorValue) maskColorValue->setColor(UColor(kRevertMaskColor));
    if (lineColorValue) lineColorValue->setColor(UColor(0));
    // The control offers 0 and 1: the default 2 lands on 1.
    if (lineStyleValue) lineStyleValue->setValue(kRevertLineStyle);
}

// A value that was never requested leaves its setting alone. Cursors that already exist keep their
// pen, brush and width until their own applySettings is called.
void UCrossHairPreference::apply()
{
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    if (enabledValue) s.enabled = enabledValue->getValue() != 0;
    if (maskWidthValue) s.maskWidth = maskWidthValue->getValue();
    if (maskColorValue) s.maskColor = crossHairPrefRGB(maskColorValue);
    if (lineColorValue) s.lineColor = crossHairPrefRGB(lineColorValue);
    if (lineStyleValue) s.lineStyle = lineStyleValue->getValue();
}

UView* UCrossHairPreference::createView(const URect& frame)
{
    UView* view = UIWizard::instance()->createView(kTemplateName, this);
    if (!view) return nullptr;
    // Comes after the view is built, because values requested during building would otherwise
    // start without the current settings.
    refreshValues();
    const URect& own = view->getFrameRect();
    // Only the position is taken from the frame; the size stays the template's. A 300 by 200 view
    // put at (10,20) ends at (310,220).
    view->setFrameRect(URect(frame.left, frame.top, frame.left + own.getWidth(), frame.top + own.getHeight()),
                       false);
    return view;
}

bool UCrossHairPreference::getDefaultsPath(FString& out) const
{
    out.assign(u"Cross Hair Cursor");
    return true;
}

void UCrossHairPreference::save()
{
    UCrossHairCursor::saveSettings();
}

void UCrossHairPreference::load()
{
    UCrossHairCursor::loadSettings();
    refreshValues();
}

// Reads the page's values where they exist and the globals otherwise, so a preset captures what
// the page shows, including edits not yet applied.
bool UCrossHairPreference::storeAttributes(FAttributes& attributes)
{
    const UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    attributes.setInt(UCrossHairCursor::kEnabledAttribute,
                      enabledValue ? enabledValue->getValue() : (s.enabled ? 1 : 0));
    attributes.setInt(UCrossHairCursor::kMaskWidthAttribute,
                      maskWidthValue ? maskWidthValue->getValue() : s.maskWidth);
    attributes.setInt(UCrossHairCursor::kLineStyleAttribute,
                      lineStyleValue ? lineStyleValue->getValue() : s.lineStyle);
    attributes.setInt(UCrossHairCursor::kMaskColorAttribute,
                      maskColorValue ? crossHairPrefRGB(maskColorValue) : s.maskColor);
    attributes.setInt(UCrossHairCursor::kLineColorAttribute,
                      lineColorValue ? crossHairPrefRGB(lineColorValue) : s.lineColor);
    return true;
}

bool UCrossHairPreference::restoreAttributes(FAttributes& attributes)
{
    // Writes straight to the globals, so a restored preset takes effect without apply. An
    // attribute that is absent keeps its setting.
    UCrossHairCursor::Settings& s = UCrossHairCursor::settings();
    int32 number = 0;
    uint32 color = 0;
    if (attributes.getInt(UCrossHairCursor::kEnabledAttribute, number)) s.enabled = number != 0;
    if (attributes.getInt(UCrossHairCursor::kMaskWidthAttribute, number)) s.maskWidth = number;
    if (attributes.getInt(UCrossHairCursor::kLineStyleAttribute, number)) s.lineStyle = number;
    if (attributes.getInt(UCrossHairCursor::kMaskColorAttribute, color)) s.maskColor = color & 0xFFFFFF;
    if (attributes.getInt(UCrossHairCursor::kLineColorAttribute, color)) s.lineColor = color & 0xFFFFFF;
    refreshValues();
    return true;
}

tresult UCrossHairPreference::handleMessage(FMessage* message)
{
    return message && notify(*message) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

UValue* UCrossHairPreference::getValue(const char8* name)
{
    // Made on first request, bound to the page with tag 0 (not owned).
    auto made = [this](auto*& slot, auto make) -> UValue*
    {
        // The slot is a reference to the member pointer, so the new object is stored in the page
        // and later requests get the same one. The reference from new stays with the page until
        // its destructor; the caller gets none of its own.
        if (!slot)
        {
            slot = make();
            slot->setController(this, 0, false);
        }
        return slot;
    };
    if (crossHairPrefIs(name, "enabled")) return made(enabledValue, [] { return new UValue; });
    // The mask width needs the special value class so that widths 1 to 3 appear as 1, 3 and 5
    // pixels.
    if (crossHairPrefIs(name, "maskWidth")) return made(maskWidthValue, [] { return new CCursorWidthValue; });
    if (crossHairPrefIs(name, "maskColor")) return made(maskColorValue, [] { return new UColorValue; });
    if (crossHairPrefIs(name, "lineColor")) return made(lineColorValue, [] { return new UColorValue; });
    if (crossHairPrefIs(name, "lineStyle")) return made(lineStyleValue, [] { return new UIntValue(0, 1); });
    return nullptr;
}

bool UCrossHairPreference::registerPreference(const char16* const* path)
{
    // The command is added even when there is no preference manager. The manager is checked before
    // the page is created, and it is the page's constructor that registers the handler for this
    // command.
    GCommandManager::instance().addCommand(kCommandCategory, kCommandName);
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return false;
    return manager->addPreference(new UCrossHairPreference, path);
}
