/*
 * Moves the wind settings between three places: the page's four edit values, the transport device,
 * and an attribute set in the defaults pool. Construction reads the device into the values,
 * createView hands those values to the controls, and apply writes them to the device. Mode changes
 * go through select, which keeps the two choices opposite. What gets stored depends on whether a
 * view is built: the edit values if so, the device's own state if not.
 */
#include "transportdevices/twindspeedpreference.h"

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uvaluebox.h"
#include "gui/windows/uframe.h"
#include "transportdevices/transportdevice.h"

#include <cmath>

namespace
{

const char16* translated(const char16* text)
{
    return UTranslator::global()->translate(text);
}

// Halves go away from zero: a device factor of 3.5 becomes 4 here, and apply then writes 4 back.
int32 rounded(double value)
{
    return static_cast<int32>(std::lround(value));
}

} // namespace

TWindspeedPreference::TWindspeedPreference(TransportDevice* device)
    : GPreference(translated(u"Wind Speed Options")), device(device)
{
    bind();
    if (!device)
    {
        revert();
        return;
    }
    if (device->getWindMode() == TransportDevice::kWindAdjustToZoom)
    {
        select(false);
        // The device's own speed is not read in this mode; the disabled box gets 4, as in revert.
        speed.setValue(4);
    }
    else
    {
        select(true);
        speed.setValue(rounded(device->getWindSpeed()));
    }
    factor.setValue(rounded(device->getFastWindFactor()));
}

TWindspeedPreference::TWindspeedPreference(const TWindspeedPreference& other)
    : GPreference(other), device(other.device), adjustToZoom(other.adjustToZoom), fixed(other.fixed),
      speed(other.speed), factor(other.factor)
{
    // The copied values must report to this page, not to the one copied from. built and selecting
    // are not copied and start false, so a copy stores the device's state until its own createView
    // runs.
    bind();
}

TWindspeedPreference::~TWindspeedPreference() = default;

void TWindspeedPreference::bind()
{
    adjustToZoom.setFormatter(this, kAdjustToZoom, false);
    fixed.setFormatter(this, kFixed, false);
    speed.setFormatter(this, kSpeed, false);
    factor.setFormatter(this, kFactor, false);
}

void TWindspeedPreference::select(bool fixedSpeed)
{
    // If a write below is reported at once, update ignores it; otherwise it would call select
    // again before both choices are set.
    selecting = true;
    adjustToZoom.setValue(fixedSpeed ? 0 : 1);
    fixed.setValue(fixedSpeed ? 1 : 0);
    selecting = false;
    speed.setEnabled(fixedSpeed);
}

// Clearing a choice picks the other: unticking fixed calls select(false), which sets adjustToZoom
// to 1, so one of them stays chosen.
void TWindspeedPreference::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged || selecting) return;
    // The two choices are a radio group: choosing one clears the other.
    if (sender == &fixed)
        select(fixed.getValue() != 0);
    else if (sender == &adjustToZoom)
        select(adjustToZoom.getValue() == 0);
}

void TWindspeedPreference::revert()
{
    select(false);
    speed.setValue(4);
    factor.setValue(4);
}

void TWindspeedPreference::apply()
{
    if (!device) return;
    // No speed is sent in zoom mode, while the fast wind factor is sent in both.
    if (adjustToZoom.getValue())
        device->setWindMode(TransportDevice::kWindAdjustToZoom);
    else
    {
        device->setWindMode(TransportDevice::kWindFixed);
        device->setWindSpeed(speed.getValue());
    }
    device->setFastWindFactor(factor.getValue());
}

UView* TWindspeedPreference::createView(const URect& frame)
{
    auto* page = new UFrame(URect{frame.left, frame.top, frame.left + 240, frame.top + 120}, 0,
                            translated(u"Wind Speed Options"));
    page->addView(new UControl(UControl::kCheckBox, URect{10, 20, 200, 36}, &adjustToZoom,
                               translated(u"Adjust to Zoom")));
    page->addView(new UControl(UControl::kCheckBox, URect{10, 40, 200, 56}, &fixed, translated(u"Fixed")));
    auto* speedBox = new UValueBox(URect{10, 60, 60, 76}, &speed);
    speedBox->setTitle(translated(u"Speed Factor"));
    page->addView(speedBox);
    auto* factorBox = new UValueBox(URect{10, 80, 60, 96}, &factor);
    factorBox->setTitle(translated(u"Fast Wind Factor"));
    page->addView(factorBox);
    page->sizeToFit(0, 0);
    // From here storeAttributes takes the edit values, unapplied ones included, until pageClosed
    // clears the flag.
    built = true;
    return page;
}

bool TWindspeedPreference::storeAttributes(FAttributes& attributes)
{
    if (built)
    {
        attributes.setInt("Mode", adjustToZoom.getValue() ? 1 : 0);
        attributes.setFloat("FixSpeed", speed.getValue());
        attributes.setFloat("FastWindFactor", factor.getValue());
    }
    else
    {
        // The device's numbers are stored unrounded; with no device, zoom mode and 4.0 are
        // written.
        const bool zoom = !device || device->getWindMode() == TransportDevice::kWindAdjustToZoom;
        attributes.setInt("Mode", zoom ? 1 : 0);
        attributes.setFloat("FixSpeed", device ? device->getWindSpeed() : 4.0);
        attributes.setFloat("FastWindFactor", device ? device->getFastWindFactor() : 4.0);
    }
    return true;
}

bool TWindspeedPreference::restoreAttributes(FAttributes& attributes)
{
    if (attributes.getInt64Value("Mode") != 0)
    {
        select(false);
        speed.setValue(4);
    }
    else
    {
        select(true);
        speed.setValue(rounded(attributes.getFloatValue("FixSpeed")));
    }
    double value = 0.0;
    // A missing factor leaves the current one unchanged.
    if (attributes.getFloat("FastWindFactor", value)) factor.setValue(rounded(value));
    return true;
}

void TWindspeedPreference::save()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    auto* attributes = new FAttributes;
    storeAttributes(*attributes);
    pool->setObject("WindSpeedOptions", "Attributes", attributes);
}

void TWindspeedPreference::load()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    CmObject* stored = pool->getObject("WindSpeedOptions", "Attributes", "FAttributes");
    if (!stored) return;
    restoreAttributes(*static_cast<FAttributes*>(stored));
    // Needs the restored values in place; this carries them to the device without the page being
    // shown.
    apply();
}
