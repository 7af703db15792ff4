#include "gui/controls/ubmptextbutton.h"

#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controls/utracking.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/ubitmapfont.h"
#include "gui/translation/ulanguage.h"
#include "gui/views/uwindow.h"

#include <string>

CM_IMPLEMENT_CLASS(UBmpTextButton, UControl, 0);

using Veltraxon::Point;
using Veltraxon::Rect;

// The leader's characters given out so far, shared by counted reference with
// the copies of the leader.
class UBmpTextButton::UsedKeys : public CmObject
{
public:
    CmObject* clone() const override { return new UsedKeys(*this); }
    std::u16string characters;
};

namespace
{

UScheme& bmpTextButtonScheme()
{
    return *UScheme::getDefault();
}

int32 widthIn(UBitmapFont* font, const std::u16string& text)
{
    return font ? font->getStringWidth(text.c_str()) : 0;
}

} // namespace

UBmpTextButton::UBmpTextButton(const Rect& frame, const char16* title, UValue* value,
                               UBitmapCollection* frames, UBitmapFont* font, UBitmapFont* onFont,
                               UBitmapFont* disabledFont)
    : UControl(frame, title, value), frameBitmaps(frames), textFont(font), onTextFont(onFont ? onFont : font),
      disabledTextFont(disabledFont ? disabledFont : onFont)
{
    if (frame.isEmpty())
        setFrameRect(Rect(0, 0, bmpTextButtonScheme().getMetric(2), bmpTextButtonScheme().getMetric(1)),
                     true);
}

UBmpTextButton::UBmpTextButton() = default;

UBmpTextButton::UBmpTextButton(const UBmpTextButton& other)
    : UControl(other), frameBitmaps(other.frameBitmaps), textFont(other.textFont),
      onTextFont(other.onTextFont), disabledTextFont(other.disabledTextFont), stateFlags(other.stateFlags),
      keyLeader(other.keyLeader), usedKeys(other.usedKeys), shortcutKey(other.shortcutKey),
      underlineRect(other.underlineRect)
{
    if (keyLeader) keyLeader->retain();
    if (usedKeys) usedKeys->retain();
}

UBmpTextButton::~UBmpTextButton()
{
    if (keyLeader) keyLeader->releaseRef();
    if (usedKeys) usedKeys->releaseRef();
}

std::u16string UBmpTextButton::getUsedKeys() const
{
    return usedKeys ? usedKeys->characters : std::u16string();
}

bool UBmpTextButton::notify(FMessage& message)
{
    if (message.isMessage("Wheel")) return false;
    return UControl::notify(message);
}

// ------------------------------------------------------------------- drawing

UBitmap* UBmpTextButton::frameAt(int32 index)
{
    return frameBitmaps ? frameBitmaps->at(index) : nullptr;
}

void UBmpTextButton::drawThreeSlice(UDrawPort& port, const Rect& dest, UBitmap* bitmap)
{
    if (!bitmap) return;
    const int32 w = bitmap->getWidth(), h = bitmap->getHeight();
    // Pieces that come out empty or inverted (a bitmap or a button narrower
    // than both caps) are left out rather than drawn mirrored.
    auto piece = [&](const Rect& src, const Rect& dst)
    {
        if (src.right > src.left && src.bottom > src.top && dst.right > dst.left && dst.bottom > dst.top)
            port.drawBitmapRect(bitmap, src, dst, UBitmap::kKeyWhite);
    };
    piece(Rect(0, 0, kLeftCap, h), Rect(dest.left, dest.top, dest.left + kLeftCap, dest.top + h));
    piece(Rect(kLeftCap, 0, w - kRightCap, h),
          Rect(dest.left + kLeftCap, dest.top, dest.right - kRightCap, dest.bottom));
    piece(Rect(w - kRightCap, 0, w, h), Rect(dest.right - kRightCap, dest.top, dest.right, dest.top + h));
}

UBitmapFont* UBmpTextButton::currentTitleFont()
{
    const bool enabled = getValue()->isEnabled();
    if (stateFlags & kOn) return enabled ? onTextFont : disabledTextFont;
    return enabled ? textFont : disabledTextFont;
}

bool UBmpTextButton::draw(const Rect&)
{
    UValue* v = getValue();
    if (v->getValue() == 1)
        stateFlags |= kOn;
    else
        stateFlags &= ~kOn;
    const bool on = (stateFlags & kOn) != 0;
    const bool disabled = (stateFlags & kDisabledState) != 0;
    const Rect r(0, 0, getWidth(), getHeight());
    UDrawPort port(this);

    const int32 b = (stateFlags & kPressed) ? kBackgroundPressed
                    : (stateFlags & kHover) ? kBackgroundHover
                                            : kBackground;
    if (UBitmap* background = frameBitmaps ? frameAt(b + (on ? kOnOffset : 0)) : nullptr)
        drawThreeSlice(port, r, background);
    else
    {
        const int standard = disabled ? 5 : (stateFlags & kPressed) ? 1 : (stateFlags & kHover) ? 15 : 7;
        port.setBrush(UBrush(UColor(standard)));
        port.fillRect(r);
    }

    const int32 o = isDefaultButton() ? kOverlayDefault : disabled ? kOverlayDisabled : kOverlay;
    if (UBitmap* overlay = frameBitmaps ? frameAt(o) : nullptr)
        drawThreeSlice(port, r, overlay);
    else
    {
        port.setPen(UPen(UColor(0)));
        port.drawRect(r);
        if (isDefaultButton())
        {
            Rect inner = r;
            inner.inset(1, 1);
            port.drawRect(inner);
        }
    }

    const Veltraxon::String& title = getTitle();
    if (UBitmapFont* font = currentTitleFont())
    {
        if (r.getWidth() > 0 && r.getHeight() > 0)
        {
            auto* text = new UDIBitmap(UPoint(r.getWidth(), r.getHeight()), 32);
            if (text->getPixels())
            {
                auto* device = new UOffscreen(text);
                font->drawText(title.text16(), *device, r, 0, 0, UBitmap::kPlain);
                device->releaseRef(); // its pixels reach the bitmap
                port.drawBitmap(text, Point(0, 0), UBitmap::kKeyWhite);
            }
            text->release();
        }
        if (shortcutKey.character != 0 && v->isEnabled())
        {
            port.setBrush(UBrush(UColor(6)));
            port.fillRect(underlineRect);
        }
    }
    else
    {
        UFont plain(1, 12, 0, 0, 1.0f);
        plain.setColor(UColor(on ? 30 : v->isEnabled() ? 15 : 10));
        port.setFont(plain);
        port.drawString(title.text16(), r, 0, 0);
    }
    return true;
}

bool UBmpTextButton::redrawRect(const Rect& rect)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing())
    {
        invalidRect(rect);
        return true;
    }
    URect visible;
    if (!getVisibleRect(visible)) return false;
    Rect area = rect;
    if (!area.bound(visible)) return false;
    // On a shown window the area goes through the window, which presents it
    // at once: a picture left in the back buffer would not reach the screen.
    if (UWindow* window = isAttached() ? getWindow() : nullptr)
    {
        invalidRect(area);
        window->updateNow(false);
        return false;
    }
    draw(area);
    return false;
}

// --------------------------------------------------------------------- input

void UBmpTextButton::triggerValue()
{
    UValue* v = getValue();
    v->retain();
    v->setValueAndUpdate(v->getValue() == 0 ? 1 : 0);
    v->setValue(0);
    v->releaseRef();
}

bool UBmpTextButton::onMouseDown(const Point&)
{
    // Idle passes run inside: the window may close and release the button.
    ControlTracking::Hold hold(this);
    bool inside = true;
    for (;;)
    {
        ControlTracking::idleStep();
        if (!ControlTracking::mouseStillDown()) break;
        const Point p = ControlTracking::mouseIn(this);
        inside = p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight();
        if (inside != ((stateFlags & kPressed) != 0))
        {
            stateFlags = inside ? stateFlags | kPressed : stateFlags & ~kPressed;
            invalidate();
        }
    }
    if (inside) triggerValue();
    stateFlags &= ~kPressed;
    invalidate();
    return true;
}

void UBmpTextButton::setHover(bool on)
{
    UWindow* window = isAttached() ? getWindow() : nullptr;
    if (!window)
    {
        stateFlags = on ? stateFlags | kHover : stateFlags & ~kHover;
        invalidate();
        return;
    }
    const bool wasLocked = window->isUpdateLocked();
    window->setUpdateLocked(true);
    invalidate();
    stateFlags = on ? stateFlags | kHover : stateFlags & ~kHover;
    invalidate();
    window->setUpdateLocked(wasLocked);
    if (!wasLocked) window->updateNow(false);
}

bool UBmpTextButton::onMouseEnter(const Point&)
{
    setHover(true);
    return true;
}

bool UBmpTextButton::onMouseLeave(const Point&)
{
    setHover(false);
    return true;
}

bool UBmpTextButton::onKeyDown(const UKeyCode& key)
{
    if (shortcutKey.character == 0 || !(key == shortcutKey)) return false;
    triggerValue();
    return true;
}

bool UBmpTextButton::getShortcut(UKeyCode& key)
{
    if (shortcutKey.character == 0) return false;
    key = shortcutKey;
    return true;
}

void UBmpTextButton::setDefaultButton(bool state)
{
    stateFlags = state ? stateFlags | kDefault : stateFlags & ~kDefault;
}

bool UBmpTextButton::setEnabled(bool enable)
{
    stateFlags = enable ? stateFlags & ~kDisabledState : stateFlags | kDisabledState;
    return UControl::setEnabled(enable);
}

// -------------------------------------------------------------------- layout

void UBmpTextButton::setTitle(const char16* text)
{
    UControl::setTitle(text);
    sizeToFit(0, 0);
}

void UBmpTextButton::sizeToFit(int32, int32)
{
    const Veltraxon::String& title = getTitle();
    if (title.isEmpty()) return;
    const int32 w = textFont ? textFont->getStringWidth(title.text16())
                             : UFont(bmpTextButtonScheme().getFont(1)).getStringWidth(title.text16());
    const int32 needed = w + kFitExtra;
    const URect old = getFrameRect();
    if (needed <= old.getWidth()) return;
    Rect frame = old;
    const uint32 attach = getAttachment();
    if ((attach & kAttachLeft) && !(attach & kAttachRight))
        frame.right = frame.left + needed;
    else if ((attach & kAttachRight) && !(attach & kAttachLeft))
        frame.left = frame.right - needed;
    else
    {
        frame.left = (frame.left + frame.right - needed) / 2;
        frame.right = frame.left + needed;
    }
    if (UView* parent = getParent())
        parent->setChildFrame(this, frame, isVisible());
    else
        setFrameRect(frame, false);
}

bool UBmpTextButton::attached(UView* parent)
{
    findKeyLeader(parent);
    const bool result = UControl::attached(parent);
    sizeToFit(0, 0);
    return result;
}

// ----------------------------------------------------------------- shortcuts

void UBmpTextButton::findKeyLeader(UView* parent)
{
    if (!parent || ULanguage::isAsian(ULanguage::instance().getLanguage())) return;
    CmArray buttons;
    parent->findViewsOfClass(className(), buttons, false);
    auto* first = buttons.count() > 0 ? dynamic_cast<UBmpTextButton*>(buttons.at(0)) : nullptr;
    if (first && first != this && first != keyLeader)
    {
        first->retain();
        if (keyLeader) keyLeader->releaseRef();
        keyLeader = first;
    }
    if (keyLeader) keyLeader->assignShortcut(this);
}

void UBmpTextButton::assignShortcut(UBmpTextButton* button)
{
    if (keyLeader || !button) return;
    if (!usedKeys)
    {
        usedKeys = new UsedKeys;
        const Veltraxon::String& own = getTitle();
        if (!own.isEmpty())
        {
            usedKeys->characters.push_back(own.text16()[0]);
            setShortcut(own.text16()[0], 0);
        }
    }
    // Every show of the window attaches the buttons again: one that holds
    // its letter keeps it, rather than taking the next one and adding it to
    // its tool tip once more.
    if (button->shortcutKey.character != 0) return;
    const Veltraxon::String& title = button->getTitle();
    if (title.isEmpty()) return;
    const char16* text = title.text16();
    for (int32 i = 0; i < title.length(); ++i)
        if (usedKeys->characters.find(text[i]) == std::u16string::npos)
        {
            usedKeys->characters.push_back(text[i]);
            button->setShortcut(text[i], i);
            return;
        }
}

void UBmpTextButton::setShortcut(char16 character, int32 index)
{
    shortcutKey = UKeyCode(character, 0, UKeyCode::kCommand);
    const Veltraxon::String& title = getTitle();
    const std::u16string text(title.text16(), size_t(title.length()));
    if (textFont)
    {
        const int32 fontHeight = textFont->getHeight();
        const int32 x0 = (getWidth() - widthIn(textFont, text)) / 2;
        const int32 y0 = (getHeight() - fontHeight) / 2;
        underlineRect = Rect(x0 + widthIn(textFont, text.substr(0, size_t(index))), y0 + fontHeight - 1,
                             x0 + widthIn(textFont, text.substr(0, size_t(index) + 1)), y0 + fontHeight + 1);
    }
    Veltraxon::String keyText;
    shortcutKey.toString(keyText, true);
    Veltraxon::String tip(hasToolTip() ? toolTip : title);
    tip.append(u" (");
    tip.append(keyText);
    tip.append(u")");
    setToolTip(tip.text16());
}

// ------------------------------------------------------------------ creation

UView* UBmpTextButton::createFromDescription(FViewNode* node, IController* controller)
{
    if (!node) return nullptr;
    UValue* value = controller ? controller->getValue(node->getName().c_str()) : nullptr;
    const char* bitmaps = node->getAttribute("bitmaps");
    UBitmapCollection* frames = bitmaps && *bitmaps ? UGuiDescription::getCollection(bitmaps) : nullptr;
    return new UBmpTextButton(node->getRect(), node->getTitle().text16(), value, frames, nullptr, nullptr,
                              nullptr);
}

namespace
{

const FInitializer bmpTextButtonCreator(
    [] { UIWizard::replaceControlClass("bitmaptextbutton", &UBmpTextButton::createFromDescription); },
    "UBmpTextButton");

} // namespace
