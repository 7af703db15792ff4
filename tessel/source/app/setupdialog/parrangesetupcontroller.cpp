/*
 * Turns an arrangement's setup into a container of editable values and writes the edited values
 * back when asked. The constructor fills the container from the setup, or from default settings
 * when there is no document or setup. After that, an edit to a contained value arrives in
 * update(), which marks the container modified, enables the apply value and, for a new frame rate,
 * moves the time values to the matching domain. The setup itself stays untouched until apply()
 * runs, started by the apply value or by an "apply" message. Rate, sample size and pan law are
 * compared with the choices remembered at build time, so a setting the menus cannot show survives
 * unless the user picks another.
 */
#include "app/setupdialog/parrangesetupcontroller.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"

#include <cstdio>
#include <iterator>

namespace
{

// Pan law codes in the order of the menu's items.
constexpr int32 kSetupPanLaws[] = {PArrangeSetup::kPanLaw6dB, PArrangeSetup::kPanLaw4p5dB,
                                   PArrangeSetup::kPanLaw3dB, PArrangeSetup::kPanLaw0dB,
                                   PArrangeSetup::kPanLawEqualPower};

UTranslatedString setupRatesText(u"Rates");
UTranslatedString setup16BitText(u"16 Bit");
UTranslatedString setup24BitText(u"24 Bit");
UTranslatedString setupEqualPowerText(u"Equal Power");

// Null without a studio or without such a device, so callers must test the result.
PAudioDevice* dialogAudioDevice()
{
    PStudio* studio = PStudio::instance();
    return studio ? static_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")) : nullptr;
}

// Items are added without tags, in the order given, and that order has to match the index mapping
// of the setup...Choice helpers and of apply().
UMenu* setupMenu(const char16* title, std::initializer_list<const char16*> items)
{
    auto* menu = new UMenu(title);
    for (const char16* item : items)
        menu->addItem(new UCommandMenuItem(item));
    return menu;
}

// Maps bits to a choice: 24 gives 1, 32 gives 2, and 16 or anything else gives 0. apply() holds
// the reverse mapping, so change both together.
int32 setupSizeChoice(int32 size)
{
    return size == 24 ? 1 : size == 32 ? 2 : 0;
}

// Only the first four codes are compared. Index 4, equal power, answers for its own code and for
// every unknown one.
int32 setupPanChoice(int32 code)
{
    for (int32 i = 0; i < 4; ++i)
        if (kSetupPanLaws[i] == code) return i;
    return 4;
}

} // namespace

// ---------------------------------------------------------------------------
// TFrameRateValue

int32 TFrameRateValue::getValue() const
{
    // The position is searched for on each call because only the frame type code is stored. A code
    // outside the table yields kUnknownPosition.
    for (int32 i = 0; i < static_cast<int32>(std::size(kFrameTypes)); ++i)
        if (kFrameTypes[i] == frameType) return i;
    return kUnknownPosition;
}

// Positions are clamped to 0..5, so 9 selects entry 5 and -1 entry 0. The literal 5 has to stay
// within kFrameTypes if that table changes.
void TFrameRateValue::setValue(int32 position)
{
    const int32 bounded = position < 0 ? 0 : position > 5 ? 5 : position;
    setFrameType(kFrameTypes[bounded]);
}

// Takes any code, even one the table lacks, so a setup's unusual frame type is kept. Setting the
// current code again sends no change notice.
void TFrameRateValue::setFrameType(int32 code)
{
    if (code == frameType) return;
    frameType = code;
    changed(1);
}

void TFrameRateValue::toString(Veltraxon::String& out) const
{
    const char16* name = TTimeFormats::getFormatName(frameType);
    out = name ? name : u"";
}

// ---------------------------------------------------------------------------
// PArrangeSetupController

PArrangeSetupController::PArrangeSetupController(PArrangement* document) : document(document)
{
    build();
}

// build() is not run here. The remembered choices and offered rates are carried over so that
// apply() on the copy judges "left alone" by the same starting point.
PArrangeSetupController::PArrangeSetupController(const PArrangeSetupController& other)
    : UValueContainer(other), document(other.document), initialRateChoice(other.initialRateChoice),
      initialSizeChoice(other.initialSizeChoice), initialPanChoice(other.initialPanChoice)
{
    std::copy(std::begin(other.offeredRates), std::end(other.offeredRates), offeredRates);
}

Veltraxon::String PArrangeSetupController::rateText(int32 rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d kHz", rate / 1000, rate % 1000);
    return Veltraxon::String(text);
}

// Musical time needs the transport's tempo and signature tracks; without a transport it falls
// through to the plain domain at the end. Samples use the transport's rate, or 44100 without one.
// Other codes get a rate of 1.0.
TTimeDomain PArrangeSetupController::domainOfFrameType(int32 code)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (code == TTimeDomain::kMusical && transport)
        return TTimeDomain(transport->getTempoTrack(), transport->getSignatureTrack());
    if (code == TTimeDomain::kSamples)
        return TTimeDomain(TTimeDomain::kSamples, transport ? transport->getSampleRate() : 44100.0);
    return TTimeDomain(code, 1.0);
}

// The cast is unchecked, so pass only kStart, kLength or kDisplayOffset. A tag that is not found
// gives null.
TTimeValue* PArrangeSetupController::timeValue(int32 tag) const
{
    return static_cast<TTimeValue*>(findValueByTag(tag));
}

void PArrangeSetupController::build()
{
    // Must outlive the reference below, which binds to it when the document or its setup is
    // absent.
    PArrangeSetup fallback;
    const PArrangeSetup& setup = document && document->getSetup() ? *document->getSetup() : fallback;

    // The time values start out in seconds and are moved to the setup's own domain near the end of
    // this method, once their times and limits are in place.
    auto* start = new TTimeValue(TTimeDomain::secondsDomain);
    start->setTime(setup.start);
    addValue(start, this, kStart, "start");

    auto* length = new TTimeValue(TTimeDomain::secondsDomain);
    length->setMinTime(TTime(TTimeDomain::secondsDomain, kMinLength));
    length->setMaxTime(TTime(TTimeDomain::secondsDomain, kMaxLength));
    length->setTime(setup.length);
    addValue(length, this, kLength, "length");

    auto* offset = new TTimeValue(TTimeDomain::secondsDomain);
    offset->setTime(setup.displayOffset);
    addValue(offset, this, kDisplayOffset, "displayoffset");

    UValue* bars = addIntValue(-5000, 5000, this, kBarOffset, "baroffset");
    // The sign is flipped for display and flipped back in apply(): a stored offset of 3 shows as
    // -3 and is written back as 3.
    bars->setValue(-setup.barOffset);

    addValue(new TFrameRateValue(setup.frameType), this, kFrameRate, "framerate");

    TGTransport* transport = TGTransport::getGlobal();
    auto* format = transport ? new TTimeFormatValue(transport->getTimeDomain()) : new TTimeFormatValue();
    format->setType(setup.timeType);
    addValue(format, this, kTimeFormat, "timeformat");

    // The rates the device takes, and the setup's own rate when the table
    // lacks it, so that confirming keeps it.
    auto* rates = new UMenu(setupRatesText.getText());
    PAudioDevice* device = dialogAudioDevice();
    int32 chosen = -1;
    if (device)
    {
        // Whole hertz only; a fraction in the setup's rate is dropped before it is compared with
        // the table.
        const int32 own = static_cast<int32>(setup.sampleRate);
        bool ownOffered = false;
        for (int32 i = 0; i < static_cast<int32>(std::size(kRates)); ++i)
        {
            if (!device->isRateSupported(kRates[i])) continue;
            // The item's tag is the table index, not its place in the menu. If the device refuses
            // entry 0, the first item shown still carries tag 1, and offeredRates is looked up by
            // that tag.
            rates->addItem(new UCommandMenuItem(rateText(kRates[i]).text16(), i));
            offeredRates[i] = kRates[i];
            if (kRates[i] == own)
            {
                chosen = i;
                ownOffered = true;
            }
        }
        // One past the last table index, so offeredRates needs one more entry than kRates.
        constexpr int32 kOwnRateTag = static_cast<int32>(std::size(kRates));
        if (!ownOffered && device->isRateSupported(setup.sampleRate))
        {
            rates->addItem(new UCommandMenuItem(rateText(own).text16(), kOwnRateTag));
            offeredRates[kOwnRateTag] = own;
            chosen = kOwnRateTag;
        }
        // The setup's rate cannot be offered, so the first supported one is shown. It also becomes
        // the initial choice, which means apply() leaves the setup's rate alone unless another
        // item is picked.
        if (chosen < 0)
            for (int32 i = 0; i < kOwnRateTag && chosen < 0; ++i)
                if (offeredRates[i]) chosen = i;
    }
    auto* rate = new UMenuValue(rates, true);
    rate->setValue(chosen < 0 ? 0 : chosen);
    initialRateChoice = rate->getValue();
    addValue(rate, this, kSampleRate, "samplerate");

    auto* size = new UMenuValue(setupMenu(u"", {setup16BitText.getText(), setup24BitText.getText()}));
    initialSizeChoice = setupSizeChoice(setup.sampleSize);
    size->setValue(initialSizeChoice);
    // Read back because a 32-bit setup asks for choice 2 while the menu has only two items.
    // apply() must compare with what the value really holds, or an untouched menu could look
    // edited.
    initialSizeChoice = size->getValue();
    addValue(size, this, kSampleSize, "samplesize");

    // Without a device this value does not exist, and apply() then keeps the setup's file type.
    if (device)
    {
        UValue* types = addStringListValue(this, kRecordFileType, "recordfiletype");
        CmLinkedList formats;
        device->listRecordFileFormats(formats);
        auto* list = static_cast<UStringListValue*>(types);
        for (int32 i = 0; i < formats.count(); ++i)
        {
            // An entry that is not a file type still gets an empty row, so that row numbers stay
            // in step with the device's format index.
            auto* type = dynamic_cast<FFileType*>(formats.at(i));
            Veltraxon::String name;
            if (type) name = type->getName();
            name.toWideString();
            list->appendString(name.text16() ? name.text16() : u"");
        }
        types->setValue(device->getRecordFileFormatIndex());
    }

    auto* pan = new UMenuValue(
        setupMenu(u"", {u"-6dB", u"-4.5dB", u"-3dB", u"0dB", setupEqualPowerText.getText()}));
    initialPanChoice = setupPanChoice(setup.panLaw);
    pan->setValue(initialPanChoice);
    addValue(pan, this, kPanLaw, "panlaw");

    addBoolValue(this, kFrameTypeFromVideo, "frametypefromvideo");
    moveTimesTo(setup.frameType);
    // This flag and the apply value are added last. A notice that reaches update() earlier finds
    // neither of them, so filling the values does not count as an edit.
    addBoolValue(this, kUserModified, "usermodified");
    UValue* applyChanges = addBoolValue(this, kApplyChanges, "applychanges");
    applyChanges->setEnabled(false);
}

void PArrangeSetupController::moveTimesTo(int32 frameType)
{
    const TTimeDomain domain = domainOfFrameType(frameType);
    for (int32 tag : {kStart, kLength, kDisplayOffset})
        if (TTimeValue* value = timeValue(tag)) value->setDomain(domain);
}

void PArrangeSetupController::update(CmObject* sender, int32 code)
{
    // Notices from anything that is not a value of this container go to the base class.
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || indexOfValue(value) < 0)
    {
        UValueContainer::update(sender, code);
        return;
    }
    if (UValue* modified = findValueByTag(kUserModified)) modified->setValue(1);
    if (UValue* applyChanges = findValueByTag(kApplyChanges)) applyChanges->setEnabled(true);
    switch (value->getTag())
    {
    case kApplyChanges:
        apply();
        if (UValue* modified = findValueByTag(kUserModified)) modified->setValue(0);
        if (UValue* applyChanges = findValueByTag(kApplyChanges)) applyChanges->setEnabled(false);
        break;
    case kFrameRate:
        moveTimesTo(static_cast<TFrameRateValue*>(value)->getFrameType());
        break;
    default:
        // This system has no video tracks: "frametypefromvideo" finds no
        // rate and changes nothing.
        break;
    }
}

// Applies without touching the modified flag or the apply value itself, and returns 1 for every
// message, including those it ignores.
int32 PArrangeSetupController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("apply")) apply();
    return 1;
}

void PArrangeSetupController::apply()
{
    // Without a document or setup there is nowhere to write, so nothing is stored.
    if (!document || !document->getSetup()) return;
    PArrangeSetup& setup = *document->getSetup();
    if (TTimeValue* start = timeValue(kStart)) setup.start = start->getTime();
    if (TTimeValue* length = timeValue(kLength)) setup.length = length->getTime();
    if (TTimeValue* offset = timeValue(kDisplayOffset)) setup.displayOffset = offset->getTime();
    if (UValue* bars = findValueByTag(kBarOffset)) setup.barOffset = -bars->getValue();
    // A rate the user left alone keeps the setup's own.
    if (UValue* rate = findValueByTag(kSampleRate); rate && dialogAudioDevice())
    {
        // Zero entries in offeredRates mark rates that were not offered; they and out-of-range
        // tags are passed over.
        const int32 tag = rate->getValue();
        if (tag != initialRateChoice && tag >= 0 && tag < static_cast<int32>(std::size(offeredRates)) &&
            offeredRates[tag])
            setup.sampleRate = static_cast<float>(offeredRates[tag]);
    }
    if (UValue* size = findValueByTag(kSampleSize); size && size->getValue() != initialSizeChoice)
    {
        const int32 choice = size->getValue();
        if (choice >= 0 && choice <= 2) setup.sampleSize = choice == 0 ? 16 : choice == 1 ? 24 : 32;
    }
    // An unknown pan law is shown as equal power; comparing with the initial choice keeps its code
    // from being overwritten when the menu was not used.
    if (UValue* pan = findValueByTag(kPanLaw); pan && pan->getValue() != initialPanChoice)
    {
        const int32 choice = pan->getValue();
        setup.panLaw = choice >= 0 && choice < 5 ? kSetupPanLaws[choice] : PArrangeSetup::kPanLawEqualPower;
    }
    auto* frameRate = static_cast<TFrameRateValue*>(findValueByTag(kFrameRate));
    if (frameRate) setup.frameType = frameRate->getFrameType();
    if (auto* format = static_cast<TTimeFormatValue*>(findValueByTag(kTimeFormat)))
    {
        const int32 type = format->getType();
        // Frame-based display types follow the frame rate, so the frame type written just above
        // replaces them: type 3 with frame type 5 stores 5. Other types are stored as chosen. The
        // frame type must therefore be written first.
        const bool frames = (type >= 2 && type <= 7) || (type >= 11 && type <= 15);
        setup.timeType = frames ? setup.frameType : type;
    }
    if (UValue* types = findValueByTag(kRecordFileType)) setup.recordFileType = types->getValue();
    // Runs after all fields are written, so the defaults receive the new settings, whether or not
    // this document is the active project.
    setup.storeDefaults();
    if (document->isActiveProject()) document->applySetup(true);
    document->setModified(true);
}
