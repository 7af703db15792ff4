/*
 * Builds a modal panel for the current device's sample rate and block size, and hands the choices
 * to the manager once the dialog is confirmed. The constructor fills a value container with named
 * entries, which `findValue` looks up by name. The lists hold text only, so `rates` and
 * `blockSizes` keep the numbers in the same order, and `apply` turns a chosen index back into a
 * number through them.
 */
#include "audio/drosk/pdroskcontrolpanel.h"

#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/values/uvaluecontainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

const UTranslatedString kControlPanelNoDevice(u"No Driver");
const UTranslatedString kControlPanelFixedBlockSize(u"The audio server sets the block size.");

// Formats without decimals, so 44100.0 becomes "44100 Hz"; the text is widened because the list
// takes it through `text16`.
Veltraxon::String controlPanelRateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", rate);
    Veltraxon::String out(text);
    out.toWideString();
    return out;
}

Veltraxon::String controlPanelFramesText(int32 frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(frames));
    Veltraxon::String out(text);
    out.toWideString();
    return out;
}

} // namespace

// Copes with a null manager or no current device: the name then reads "No Driver", and both lists
// stay empty and disabled.
PDroskControlPanel::PDroskControlPanel(PDroskManager* manager) : manager(manager), values(new UValueContainer)
{
    if (manager) manager->addRef();
    PDroskDevice* device = manager ? manager->getCurrentDevice() : nullptr;

    auto* name = new UStringValue;
    name->setString(device ? device->getTitleString() : Veltraxon::String(kControlPanelNoDevice.getText()));
    values->addValue(name, nullptr, 0, "device");

    // The running rate first among the offered ones, so that it is chosen
    // even when the list of the device's rates does not hold it.
    auto* rateList = new UStringListValue;
    const double current = device ? manager->getSampleRate() : 0.0;
    for (const double rate : kRates)
        if (device && (rate == current || manager->isSampleRateSupported(rate))) rates.push_back(rate);
    // `upper_bound` needs `rates` ascending, which rests on the order of `kRates`. With 44100 and
    // 48000 listed and 46000 running, the new entry lands between them at index 1.
    if (device && current > 0.0 && std::find(rates.begin(), rates.end(), current) == rates.end())
        rates.insert(std::upper_bound(rates.begin(), rates.end(), current), current);
    for (const double rate : rates)
        rateList->appendString(controlPanelRateText(rate).text16());
    const auto at = std::find(rates.begin(), rates.end(), current);
    if (at != rates.end()) rateList->setValue(static_cast<int32>(at - rates.begin()));
    rateList->setEnabled(rates.size() > 1);
    values->addValue(rateList, nullptr, 0, "sampleRate");

    auto* sizeList = new UStringListValue;
    const int32 frames = device ? manager->getBlockSize() : 0;
    const bool settable = device && manager->canSetBlockSize();
    if (settable)
        for (const int32 size : kBlockSizes)
            blockSizes.push_back(size);
    // Where the size cannot be set, the list is still empty here, so the running size becomes its
    // one entry, shown but disabled.
    if (frames > 0 && std::find(blockSizes.begin(), blockSizes.end(), frames) == blockSizes.end())
        blockSizes.insert(std::upper_bound(blockSizes.begin(), blockSizes.end(), frames), frames);
    for (const int32 size : blockSizes)
        sizeList->appendString(controlPanelFramesText(size).text16());
    const auto sizeAt = std::find(blockSizes.begin(), blockSizes.end(), frames);
    if (sizeAt != blockSizes.end()) sizeList->setValue(static_cast<int32>(sizeAt - blockSizes.begin()));
    sizeList->setEnabled(settable);
    values->addValue(sizeList, nullptr, 0, "blockSize");

    auto* note = new UStringValue;
    if (device && !settable) note->setString(kControlPanelFixedBlockSize.getText());
    values->addValue(note, nullptr, 0, "blockSizeNote");
}

// The destructor gives up one container and one manager reference, so a copy needs its own of
// both. The number vectors come along because the list indices mean nothing without them.
PDroskControlPanel::PDroskControlPanel(const PDroskControlPanel& other)
    : FController(other), manager(other.manager), values(new UValueContainer(*other.values)), rates(other.rates),
      blockSizes(other.blockSizes)
{
    if (manager) manager->addRef();
}

PDroskControlPanel::~PDroskControlPanel()
{
    values->releaseRef();
    if (manager) manager->releaseRef();
}

UValue* PDroskControlPanel::findValue(const char8* path)
{
    return values->findValue(path);
}

// Sends only values that differ from the manager's present ones, so an unchanged panel answers
// true. The size is still tried after a refused rate, but the answer is then false.
bool PDroskControlPanel::apply()
{
    if (!manager || !manager->getCurrentDevice()) return false;
    bool taken = true;
    UValue* rate = values->findValue("sampleRate");
    const int32 rateIndex = rate ? rate->getValue() : -1;
    if (rateIndex >= 0 && rateIndex < static_cast<int32>(rates.size()) &&
        rates[static_cast<size_t>(rateIndex)] != manager->getSampleRate())
        taken = manager->setSampleRate(rates[static_cast<size_t>(rateIndex)], manager->getRateFactor()) && taken;
    UValue* size = values->findValue("blockSize");
    // A disabled size list counts as no choice (-1), so a size fixed by the server is never sent
    // back.
    const int32 sizeIndex = size && size->isEnabled() ? size->getValue() : -1;
    if (sizeIndex >= 0 && sizeIndex < static_cast<int32>(blockSizes.size()) &&
        blockSizes[static_cast<size_t>(sizeIndex)] != manager->getBlockSize())
        taken = manager->setBlockSize(blockSizes[static_cast<size_t>(sizeIndex)]) && taken;
    return taken;
}

// Answers false for a cancelled dialog as well as for a refused setting. The panel's reference is
// held until `apply` has read the choices.
bool PDroskControlPanel::run()
{
    PDroskManager* manager = PDroskManager::instance();
    if (!manager) return false;
    auto* panel = new PDroskControlPanel(manager);
    const bool confirmed = UStandardDialog::runModal(kTemplate, panel, 0);
    const bool applied = confirmed && panel->apply();
    panel->releaseRef();
    return applied;
}
