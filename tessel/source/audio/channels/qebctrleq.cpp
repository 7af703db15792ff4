/*
 * Runs a four-band channel equaliser as a device: it holds the values the user sees, turns them
 * into engine units and passes them to one QebOpEQ, either a given one or one it makes. A changed
 * value arrives in update, which handles the momentary switches itself and hands volume, bypass
 * and band changes to valueChanged with the cursor time; acceptValueChange does the conversion for
 * a value and has the affected band designed again. Automation takes a shorter path, since
 * playAutomation reads the curves and posts straight to the operator without touching the values.
 * Restoring and reset set the values first, push whole bands with sendBand and then need one
 * updateBands(-1) for the new settings to be designed.
 */
#include "audio/channels/qebctrleq.h"
#include "audio/channels/qebchannel.h"

#include "audio/channels/eq/qebeqdisplay.h"
#include "audio/channels/eq/qebeqgraphic.h"
#include "audio/operators/qebopeq.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetpool.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(QebCtrlEQ, PDevice, 1);

namespace
{

// The parameter rows in getInfo point into this array by position, so a title that is moved or
// inserted must be followed by the indices there. Both reset rows share entry 2.
UTranslatedString gTitles[] = {
    UTranslatedString(u"Write Enable"), UTranslatedString(u"Read Enable"),  UTranslatedString(u"Reset"),
    UTranslatedString(u"Volume"),       UTranslatedString(u"Bypass"),       UTranslatedString(u"Active"),
    UTranslatedString(u"Inverse"),      UTranslatedString(u"Store Preset"),
};

// Falls back to time 0.0 when there is no global transport, so a value can still be changed then.
double eqCursorTime()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getCursorTime() : 0.0;
}

// Tests one unbroken range, from the first on tag to the fourth Q tag, so the five groups of four
// band tags must stay together with on first and Q last.
bool isBandTag(int32 tag)
{
    return tag >= QebCtrlEQ::kOnTag && tag < QebCtrlEQ::kQTag + 4;
}

// Filter codes of the pass types keep their gain when inverted.
bool isPassType(int32 code)
{
    return code >= 4 && code <= 7;
}

// A normalised set that tells nobody; the caller sends the update.
void setNormalizedQuietly(UValue& value, double normalized)
{
    // The earlier state is put back rather than notification simply being switched on, so a value
    // that was already silent stays silent.
    const bool wasOn = value.isNotifyEnabled();
    value.enableNotify(false);
    value.setNormalized(static_cast<float>(normalized));
    value.enableNotify(wasOn);
}

} // namespace

QebCtrlEQ::QebCtrlEQ() : QebCtrlEQ(nullptr) {}

// Holds exactly one reference to the operator in either case: a given one is retained, and a new
// one brings its own first reference. The destructor can therefore release it without knowing
// where it came from.
QebCtrlEQ::QebCtrlEQ(QebOpEQ* eqOperator) : PDevice("EQ")
{
    op = eqOperator;
    if (op)
        op->retain();
    else
        op = new QebOpEQ(u"eq");
    setUp();
}

QebCtrlEQ::QebCtrlEQ(const QebCtrlEQ& other)
    : PDevice(other), storePreset(other.storePreset), resetValue(other.resetValue),
      resetWarn(other.resetWarn), volume(other.volume), bypass(other.bypass), active(other.active),
      inverse(other.inverse)
{
    for (int32 b = 0; b < 4; ++b)
    {
        // The mode goes in before the index, because an index stands for a filter code only
        // together with its mode.
        bandType[b].setMode(other.bandType[b].getMode());
        bandType[b].setValue(other.bandType[b].getValue());
        bandOn[b].setValue(other.bandOn[b].getValue());
        bandGain[b].setValue(other.bandGain[b].getValue());
        bandGain[b].setDefault(other.bandGain[b].getDefault());
        bandFreq[b].setFloat(other.bandFreq[b].getFloat());
        bandFreq[b].setDefault(other.bandFreq[b].getDefault());
        bandQ[b].setValue(other.bandQ[b].getValue());
        bandQ[b].setDefault(other.bandQ[b].getDefault());
    }
    // The copy gets an operator of its own instead of sharing the other one's, so changes made to
    // one device do not reach the engine of the other.
    op = new QebOpEQ(u"eq");
    setUp();
}

QebCtrlEQ::~QebCtrlEQ()
{
    if (op) op->releaseRef();
    // Stays null until findValueByPath is first asked for the preset path, hence the test.
    if (presetValue) presetValue->releaseRef();
}

Veltraxon::tresult QebCtrlEQ::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IPresetStorage::iid))
    {
        // This interface is answered by the device itself, so the caller's reference has to be
        // added by hand.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    // Every query makes a curve of its own: its point count and array belong
    // to the one caller.
    if (Veltraxon::iidEqual(queried, Veltraxon::IQEBEQGraphic::iid))
    {
        *obj = static_cast<Veltraxon::IQEBEQGraphic*>(new QebEqGraphic(this));
        return Veltraxon::kResultOk;
    }
    return PDevice::queryInterface(queried, obj);
}

UView* QebCtrlEQ::createSubView(FViewNode* node)
{
    if (!node) return nullptr;
    // A null result here means that no view is made for the preset menu node. The test has to come
    // before the base class, which would otherwise be asked to build one.
    if (node->getName() == "eqPresetOptionMenu") return nullptr;
    if (UView* display = QebEqDisplay::createFromElement(this, node)) return display;
    return PDevice::createSubView(node);
}

UValue* QebCtrlEQ::findValueByPath(const char8* path)
{
    // The preset value is made on first request and then kept, so later lookups return the same
    // object and the destructor releases it. Code that uses presetValue elsewhere must expect null
    // for a device whose preset path was never looked up.
    if (path && std::strcmp(path, "preset") == 0)
    {
        if (!presetValue)
            presetValue = new UPresetListValue(
                this, FPresetPool::instance().findList("QebEqPreset", FPresetPool::kCreate), this);
        return presetValue;
    }
    return PDevice::findValueByPath(path);
}

void QebCtrlEQ::setUp()
{
    // The returned pointers are dropped, so these lookups run for their own effect on the values.
    // Write enable and read enable are left out, as they come from the device node and not from a
    // member of this class.
    for (int32 tag :
         {kResetTag, kResetWarnTag, kVolumeTag, kBypassTag, kActiveTag, kInverseTag, kStorePresetTag})
        getParameterByTag(tag);
    for (int32 b = 0; b < 4; ++b)
    {
        for (int32 group : {kOnTag, kTypeTag, kGainTag, kFrequencyTag, kQTag})
            getParameterByTag(group + b);
        // The gain range is -24 to +24 dB, so 0 dB lies at (0 + 24) / 48 = 0.5 of kMax.
        bandGain[b].setDefault(static_cast<int32>(QEBGainValue::kMax * (0.0 + 24.0) / 48.0));
        bandFreq[b].setHz(kDefaultBands[b].frequency);
        // The default is read back after the frequency has been set in Hz, which gives it in the
        // value's own stored form. The Q default below is taken in the same way, so the set must
        // come before the read in both.
        bandFreq[b].setDefault(bandFreq[b].getFloat());
        bandQ[b].setNormalized(kDefaultBands[b].q);
        bandQ[b].setDefault(bandQ[b].getValue());
    }
}

// ---------------------------------------------------------------------------
// The parameter table

std::intptr_t QebCtrlEQ::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // Titles are stored five to a band in the order on, type, gain, frequency, Q, so entry b * 5 +
    // k belongs to band b. The short titles, the band rows and the keys made further down follow
    // the same order and have to be changed together.
    static UTranslatedString bandTitles[20] = {
        UTranslatedString(u"EQ 1 On"),      UTranslatedString(u"EQ 1 Type"),
        UTranslatedString(u"EQ 1 Gain"),    UTranslatedString(u"EQ 1 Freq."),
        UTranslatedString(u"EQ 1 Quality"), UTranslatedString(u"EQ 2 On"),
        UTranslatedString(u"EQ 2 Type"),    UTranslatedString(u"EQ 2 Gain"),
        UTranslatedString(u"EQ 2 Freq."),   UTranslatedString(u"EQ 2 Quality"),
        UTranslatedString(u"EQ 3 On"),      UTranslatedString(u"EQ 3 Type"),
        UTranslatedString(u"EQ 3 Gain"),    UTranslatedString(u"EQ 3 Freq."),
        UTranslatedString(u"EQ 3 Quality"), UTranslatedString(u"EQ 4 On"),
        UTranslatedString(u"EQ 4 Type"),    UTranslatedString(u"EQ 4 Gain"),
        UTranslatedString(u"EQ 4 Freq."),   UTranslatedString(u"EQ 4 Quality"),
    };
    static UTranslatedString shortTitles[20] = {
        UTranslatedString(u"On1"),   UTranslatedString(u"Type1"), UTranslatedString(u"Gain1"),
        UTranslatedString(u"Freq1"), UTranslatedString(u"Q1"),    UTranslatedString(u"On2"),
        UTranslatedString(u"Type2"), UTranslatedString(u"Gain2"), UTranslatedString(u"Freq2"),
        UTranslatedString(u"Q2"),    UTranslatedString(u"On3"),   UTranslatedString(u"Type3"),
        UTranslatedString(u"Gain3"), UTranslatedString(u"Freq3"), UTranslatedString(u"Q3"),
        UTranslatedString(u"On4"),   UTranslatedString(u"Type4"), UTranslatedString(u"Gain4"),
        UTranslatedString(u"Freq4"), UTranslatedString(u"Q4"),
    };
// Makes the five rows of one band, with b counted from 0. The key strings given here are only
// placeholders, as the loop below the table replaces them. The bracket arguments set the
// second-last field for the gain, Q and frequency rows, which differs from band to band.
#define QEB_EQ_BAND(b, gainBracket, qBracket, freqBracket)                                                   \
    {kOnTag + b,                                                                                             \
     PPARAM_MEMBER(QebCtrlEQ, bandOn[b]),                                                                    \
     "band" #b "x:on",                                                                                       \
     &bandTitles[b * 5],                                                                                     \
     &shortTitles[b * 5],                                                                                    \
     0,                                                                                                      \
     1},                                                                                                     \
        {kTypeTag + b,                                                                                       \
         PPARAM_MEMBER(QebCtrlEQ, bandType[b]),                                                              \
         "",                                                                                                 \
         &bandTitles[b * 5 + 1],                                                                             \
         &shortTitles[b * 5 + 1],                                                                            \
         0,                                                                                                  \
         0},                                                                                                 \
        {kGainTag + b,                                                                                       \
         PPARAM_MEMBER(QebCtrlEQ, bandGain[b]),                                                              \
         "",                                                                                                 \
         &bandTitles[b * 5 + 2],                                                                             \
         &shortTitles[b * 5 + 2],                                                                            \
         gainBracket,                                                                                        \
         1},                                                                                                 \
        {kFrequencyTag + b,                                                                                  \
         PPARAM_MEMBER(QebCtrlEQ, bandFreq[b]),                                                              \
         "",                                                                                                 \
         &bandTitles[b * 5 + 3],                                                                             \
         &shortTitles[b * 5 + 3],                                                                            \
         freqBracket,                                                                                        \
         1},                                                                                                 \
    {                                                                                                        \
        kQTag + b, PPARAM_MEMBER(QebCtrlEQ, bandQ[b]), "", &bandTitles[b * 5 + 4], &shortTitles[b * 5 + 4],  \
            qBracket, 1                                                                                      \
    }
    // Six single rows, then 4 * 5 = 20 band rows, then three more make 29 rows. The naming loop
    // below counts on exactly six rows before the first band, so a row added ahead of the bands
    // must also move that offset. The two enable rows use functions because their values belong to
    // the node.
    static PParamInfo rows[kTableRows] = {
        {kWriteEnableTag, [](PDeviceNode* node) -> UValue* { return node->getWriteEnableValue(); },
         "writeEnable", &gTitles[0], nullptr, 0, 1},
        {kReadEnableTag, [](PDeviceNode* node) -> UValue* { return node->getReadEnableValue(); },
         "readEnable", &gTitles[1], nullptr, 0, 1},
        {kResetTag, PPARAM_MEMBER(QebCtrlEQ, resetValue), "reset", &gTitles[2], nullptr, 0, 1},
        {kResetWarnTag, PPARAM_MEMBER(QebCtrlEQ, resetWarn), "resetWarn", &gTitles[2], nullptr, 0, 1},
        {kVolumeTag, PPARAM_MEMBER(QebCtrlEQ, volume), "volume", &gTitles[3], nullptr, 0, 1},
        {kBypassTag, PPARAM_MEMBER(QebCtrlEQ, bypass), "bypass", &gTitles[4], nullptr, 1, 1},
        QEB_EQ_BAND(0, 1, 0, 1),
        QEB_EQ_BAND(1, 1, 1, 1),
        QEB_EQ_BAND(2, 0, 0, 0),
        QEB_EQ_BAND(3, 1, 0, 1),
        {kActiveTag, PPARAM_MEMBER(QebCtrlEQ, active), "active", &gTitles[5], nullptr, 0, 0},
        {kInverseTag, PPARAM_MEMBER(QebCtrlEQ, inverse), "inverse", &gTitles[6], nullptr, 0, 0},
        {kStorePresetTag, PPARAM_MEMBER(QebCtrlEQ, storePreset), "storePreset", &gTitles[7], nullptr, 0, 0},
    };
#undef QEB_EQ_BAND
    // The band keys ("band1:on" ...), made once.
    static const bool named = []
    {
        // The rows keep pointers into this buffer, so it has to be static and outlive the lambda.
        static char keys[20][32];
        const char* kinds[] = {"on", "type", "gain", "freq", "q"};
        for (int32 b = 0; b < 4; ++b)
            for (int32 k = 0; k < 5; ++k)
            {
                // For b = 1 and k = 3 this writes "band2:freq" to keys[8] and gives it to
                // rows[14]. The number in the key is one higher than the index used in the code.
                std::snprintf(keys[b * 5 + k], sizeof keys[0], "band%d:%s", b + 1, kinds[k]);
                rows[6 + b * 5 + k].name = keys[b * 5 + k];
            }
        return true;
    }();
    (void)named;
    // The count is answered directly; other selectors are looked up by index, tag or name in the
    // table.
    if (selector == kInfoCount) return kTableRows;
    return lookupInfo(this, selector, indexOrTag, name, rows, kTableRows);
}

// Maps a published index to its tag in an order of its own, which is not the row order of the
// table. Indices outside 0 to kPublished - 1 give -1.
int32 QebCtrlEQ::getParameterTag(int32 index)
{
    static constexpr int32 kFirst[7] = {kWriteEnableTag, kReadEnableTag, kResetTag, kActiveTag,
                                        kBypassTag,      kVolumeTag,     kUnusedTag};
    if (index < 0 || index >= kPublished) return -1;
    if (index < 7) return kFirst[index];
    // After the seven single tags the bands follow with five parameters each. Index 18 gives b =
    // 11 / 5 = 2 and k = 11 % 5 = 1, so the tag is kOnTag + 2 + 4, the type of the third band.
    // This needs the tag groups to lie four apart in the order of k.
    const int32 b = (index - 7) / 5;
    const int32 k = (index - 7) % 5;
    return kOnTag + b + 4 * k;
}

// The table lookup carries the pointer as an integer for kInfoValue, and the cast here turns it
// back.
UValue* QebCtrlEQ::getParameterByTag(int32 tag)
{
    return reinterpret_cast<UValue*>(getInfo(kInfoValue, tag, nullptr));
}

bool QebCtrlEQ::hasProperty(const char8* name)
{
    // Only the prefix is compared, and what follows is read as a band number. Plain "hasEQ" has no
    // digits and is true, "hasEQ2" is true, "hasEQ3" is false and "hasEQ5" is false. The third
    // band is also the one that restoreBands keeps off.
    if (name && std::strncmp(name, "hasEQ", 5) == 0)
    {
        char* end = nullptr;
        const long band = std::strtol(name + 5, &end, 10);
        if (end == name + 5) return true;
        return band != 3 && band <= 4;
    }
    return PDevice::hasProperty(name);
}

// ---------------------------------------------------------------------------
// Values to the engine

void QebCtrlEQ::setParameter(float value, int32 tag)
{
    // The value goes to the operator unconverted, so it must already be in engine units, such as
    // Hz for a frequency or dB for a gain. The values held by this device are left as they were,
    // and -1 has the operator update without naming a single band.
    if (!op) return;
    op->setEqParameter(value, tag);
    op->updateBands(-1);
}

void QebCtrlEQ::setAutomationLink(IDeviceAutomation* link)
{
    PDevice::setAutomationLink(link);
    // The release store pairs with the acquire load in playAutomation, so a thread that sees the
    // new link also sees what was written before it was published. A null link stops playback from
    // the next block that loads it.
    playback.store(link, std::memory_order_release);
    // The channel's unit keeps whether its blocks play automation.
    if (FNode* owner = getParent(); owner && owner->isA("QEBChannel"))
        static_cast<QEBChannel*>(owner)->automationPlaybackChanged();
}

// The curves, the type table and the band modes answer from fixed state;
// they are not annotated for the audio thread.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

void QebCtrlEQ::playAutomation(double /*fromTime*/, double toTime) QUIVRA_NONBLOCKING
{
    // The link is loaded once and the local copy serves the whole call, so a change of link during
    // the loop cannot mix two curve lists.
    IDeviceAutomation* link = playback.load(std::memory_order_acquire);
    IAutomationCurveList* curves = link ? link->getCurveList() : nullptr;
    if (!curves || !op) return;
    for (int32 i = 0, n = curves->count(); i < n; ++i)
    {
        // Each curve is read once, at the end time of the block, so there is one value per curve
        // and call. A missing curve or a nonzero result skips that curve and leaves the engine
        // setting alone.
        IAutomationCurve* curve = curves->getCurve(i);
        double v = 0.0;
        if (!curve || curve->getValue(toTime, 1, &v) != 0) continue;
        const auto tag = static_cast<int32>(curve->getTag());
        double value = 0.0;
        // Curves hold 0 to 1, and each group is converted here to the unit the operator takes.
        // Bypass and on pass through, while 0.75 for a gain gives 48 * 0.75 - 24 = 12 dB. Tags
        // that match no group, volume among them, are skipped.
        if (tag == kBypassTag || (tag >= kOnTag && tag < kOnTag + 4))
            value = v;
        else if (tag >= kFrequencyTag && tag < kFrequencyTag + 4)
        {
            // The mode must match the one the frequency values use. A curve value of 0.5 becomes
            // 0.125 in cube root mode and so 2517.5 Hz, but without it 0.5 gives 10010 Hz.
            const double x = QEBFreqValue::isCubeRootMode() ? v * v * v : v;
            value = x * 19980.0 + 20.0;
        }
        else if (tag >= kGainTag && tag < kGainTag + 4)
            value = 48.0 * v - 24.0;
        else if (tag >= kQTag && tag < kQTag + 4)
            value = (35.67 * v + 0.33) / 36.0;
        else if (tag >= kTypeTag && tag < kTypeTag + 4)
        {
            const int32 mode = bandType[tag - kTypeTag].getMode();
            // The middle bands choose between two types and the outer ones between eight, so the
            // steps are one less than the number of choices. Adding 0.5 before the cut rounds to
            // the nearest index: 0.5 on an outer band gives 3.5 + 0.5 = 4.
            const double steps = mode == QebEqTypeValue::kMiddleBand ? 1.0 : 7.0;
            // Curves stay within 0..1; the clamp keeps the cut in range.
            const auto index = static_cast<int32>(std::clamp(v, 0.0, 1.0) * steps + 0.5);
            value = QebEqTypeValue::filterCodeOf(mode, index);
        }
        else
            continue;
        // The value is posted rather than set, and the device's own values do not follow, so they
        // keep what the user or a restore last gave them.
        op->postAutomation(static_cast<float>(value), tag);
    }
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Maps the normalised Q to 0.33 to 36 and divides by 36, so 0 gives about 0.0092, 0.5 gives about
// 0.505 and 1 gives 1. The same formula stands in playAutomation and acceptValueChange, and
// restoreBands holds its inverse; all four must change together.
float QebCtrlEQ::engineQ(int32 band) const
{
    return static_cast<float>((bandQ[band].getNormalized() * 35.67 + 0.33) / 36.0);
}

// Sends the five settings of a band in one call, taken from the values as they stand, so they must
// be set beforehand. It does not ask for a new design; callers finish their bands and then call
// updateBands(-1) once.
void QebCtrlEQ::sendBand(int32 b)
{
    if (!op) return;
    op->setBand(b, bandType[b].getFilterCode(), bandOn[b].getValue() > 0,
                static_cast<float>(bandGain[b].getDb()), bandFreq[b].getHz(), engineQ(b));
}

// Converts one changed value to engine units by its tag, then asks for a new design of just that
// band. Bypass and volume belong to no band and need none. A null value or a tag without a branch
// is accepted too, as the result is true on every path.
bool QebCtrlEQ::acceptValueChange(UValue* value, double /*time*/)
{
    if (!value) return true;
    setModified();
    const int32 tag = value->getTag();
    const float n = value->getNormalized();
    auto send = [this](float v, int32 t)
    {
        if (op) op->setEqParameter(v, t);
    };
    auto design = [this](int32 band)
    {
        if (op) op->updateBands(band);
    };
    if (tag == kBypassTag)
    {
        send(n, tag);
        updateActive();
    }
    else if (tag == kVolumeTag)
        send(2.0f * n, kOutputGainTag);
    else if (tag >= kTypeTag && tag < kTypeTag + 4)
    {
        const int32 b = tag - kTypeTag;
        // The engine gets the filter code and not the list position, because the same position can
        // mean different filters in different modes. The Q value is told the code as well, since
        // its kind follows the filter type.
        send(static_cast<float>(bandType[b].getFilterCode()), tag);
        bandQ[b].setKind(bandType[b].getFilterCode());
        design(b);
    }
    else if (tag >= kOnTag && tag < kOnTag + 4)
    {
        const int32 b = tag - kOnTag;
        // Acts only if the band's own switch already holds the incoming value, so the engine and
        // the active light are not moved to a state the member does not have.
        if (bandOn[b].getValue() == value->getValue())
        {
            send(n, tag);
            design(b);
            updateActive();
        }
    }
    else if (tag >= kGainTag && tag < kGainTag + 4)
    {
        // In the value's own arithmetic, as a saved band is sent again.
        send(static_cast<float>(bandGain[tag - kGainTag].getDb()), tag);
        design(tag - kGainTag);
    }
    else if (tag >= kFrequencyTag && tag < kFrequencyTag + 4)
    {
        send(bandFreq[tag - kFrequencyTag].getHz(), tag);
        design(tag - kFrequencyTag);
    }
    else if (tag >= kQTag && tag < kQTag + 4)
    {
        send(static_cast<float>((n * 35.67 + 0.33) / 36.0), tag);
        design(tag - kQTag);
    }
    return true;
}

void QebCtrlEQ::update(CmObject* sender, int32 code)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // Only change messages from values owned by this device are handled below. Everything else
    // goes to the base class unchanged.
    if (!value || code != UValue::kChanged || value->getOwner() != this)
    {
        PDevice::update(sender, code);
        return;
    }
    const int32 tag = value->getTag();
    const int32 v = value->getValue();
    if (tag == kInverseTag)
    {
        // The switches for inverse, reset and store preset act on a nonzero value and then put
        // themselves back to 0. This test ignores the change to 0, so clearing the switch does not
        // start the action again.
        if (v == 0) return;
        inverse.setValue(0);
        for (int32 b = 0; b < 4; ++b)
        {
            if (isPassType(bandType[b].getFilterCode())) continue;
            // Mirrors the gain about the middle of its range, where 0 dB lies: +6 dB is 0.625 of
            // kMax and becomes 0.375, which is -6 dB. Doing it twice brings the old gain back.
            bandGain[b].setValue(QEBGainValue::kMax - bandGain[b].getValue());
        }
        return;
    }
    if (tag == kResetWarnTag)
    {
        if (v == 0) return;
        // Cleared before the question is asked, so the switch is back at rest whichever button is
        // chosen.
        resetWarn.setValue(0);
        bool ignored = false;
        UTranslator* translator = UTranslator::global();
        // The first button (1) is "Reset".
        if (UAlert::ask(translator->translate(u"Are you sure you want to reset the EQs?"),
                        translator->translate(u"Reset"), translator->translate(u"No"), nullptr,
                        &ignored) == 1)
            reset();
        return;
    }
    if (tag == kResetTag)
    {
        if (v == 0) return;
        resetValue.setValue(0);
        reset();
        return;
    }
    if (tag == kStorePresetTag)
    {
        if (v == 0) return;
        // Without a preset value there is no list to store into, and the switch is merely cleared.
        if (presetValue) presetValue->storePreset(nullptr);
        storePreset.setValue(0);
        return;
    }
    if (tag == kVolumeTag || tag == kBypassTag || isBandTag(tag))
    {
        // The cursor time goes along with the change, so it is placed where the transport stands.
        valueChanged(value, eqCursorTime());
        return;
    }
    if (tag == kUnusedTag) return;
    PDevice::update(sender, code);
}

void QebCtrlEQ::setParameterNormalized(int32 tag, float normalized)
{
    PDevice::setParameterNormalized(tag, normalized);
    // The active light is derived from bypass and the on switches, so it is worked out again after
    // either is set by this route.
    if (tag == kBypassTag || (tag >= kOnTag && tag < kOnTag + 4)) updateActive();
}

// Active takes the value of the first band that is on, or 0 if no band is on or bypass is set.
// With bands 0, 1, 1, 0 it is 1, and setting bypass makes it 0 without changing the bands.
void QebCtrlEQ::updateActive()
{
    int32 on = 0;
    for (const UValue& band : bandOn)
        if (band.getValue() != 0)
        {
            on = band.getValue();
            break;
        }
    active.setValue(bypass.getValue() != 0 ? 0 : on);
}

// ---------------------------------------------------------------------------
// Reset

void QebCtrlEQ::reset()
{
    resetValue.setValue(0);
    // The volume is set silently and then announced once by update, even if it was already 0.5. At
    // the engine 0.5 stands for a gain of 2 * 0.5 = 1, so the level is unchanged.
    setNormalizedQuietly(volume, 0.5);
    volume.update();
    bypass.setValue(0);
    // The mode is shared by the whole frequency value class, not kept per band, so this reaches
    // other equalisers as well. It has to come before setHz below, which stores the frequency
    // under the mode in force.
    QEBFreqValue::setCubeRootMode(true);
    for (int32 b = 0; b < 4; ++b)
    {
        // Every band starts as a middle band, and the first and last get their outer modes after
        // the loop.
        bandType[b].setMode(QebEqTypeValue::kMiddleBand);
        bandOn[b].setValue(kDefaultBands[b].enabled ? 1 : 0);
        bandGain[b].setNormalized(24.0f / 48.0f);
        bandFreq[b].setHz(kDefaultBands[b].frequency);
        bandFreq[b].setDisplayOnly(false);
        bandQ[b].setNormalized(kDefaultBands[b].q);
    }
    bandType[0].setMode(QebEqTypeValue::kLowBand);
    bandType[3].setMode(QebEqTypeValue::kHighBand);
    if (op)
    {
        // The operator's own defaults go in first and the bands shown here are sent over them; the
        // other way round, resetBands would wipe out what sendBand had sent.
        op->resetBands();
        // The operator's own table holds the default Q as a width, while the
        // bands here hold it normalised (Q 1.0): every band is sent as shown,
        // so a new channel sounds as its saved and reopened self does.
        for (int32 b = 0; b < 4; ++b)
            sendBand(b);
        op->updateBands(-1);
    }
    // Done once the outer modes are final, because the filter code depends on the mode.
    for (int32 b = 0; b < 4; ++b)
        bandQ[b].setKind(bandType[b].getFilterCode());
    updateActive();
}

// ---------------------------------------------------------------------------
// Attributes and presets

bool QebCtrlEQ::storeAttributes(FAttributes& attributes)
{
    // Gains, frequencies and Q are written in real or engine units and not as raw steps, while the
    // type is written as its list index. The volume is not among the stored attributes.
    attributes.setInt("Bypass", bypass.getValue());
    for (int32 b = 0; b < 4; ++b)
    {
        auto* band = new FAttributes;
        band->setInt("Enable", bandOn[b].getValue());
        band->setInt("Type", bandType[b].getValue());
        band->setFloat("Gain", bandGain[b].getDb());
        band->setFloat("Freq", bandFreq[b].getHz());
        band->setFloat("Q", engineQ(b));
        // The bands carry no number of their own. Their place in the queue is what tells them
        // apart, as restoreBands takes them back in the same order.
        attributes.queueObject("Band", band);
    }
    return true;
}

bool QebCtrlEQ::restoreBands(FAttributes& attributes, bool fromProject)
{
    // A preset keeps the choice that applied it; a project chose none.
    const int32 chosen = presetValue ? presetValue->getValue() : UPresetListValue::kNoPreset;
    int32 bypassed = 0;
    // Data without a bypass entry counts as not bypassed, so an earlier bypass does not survive
    // the restore.
    if (!attributes.getInt("Bypass", bypassed)) bypassed = 0;
    bypass.setValue(bypassed);
    if (op) op->setEqParameter(bypassed != 0 ? 1.0f : 0.0f, kBypassTag);
    for (int32 b = 0; b < 4; ++b)
    {
        FAttributes* band = attributes.nextObject("Band");
        // Data with fewer than four bands ends the loop, and the remaining bands keep their
        // present settings.
        if (!band) break;
        // The channel EQ forces its band layout: bands 1, 2, 4 on, band 3
        // off, and the types of the outer bands and band 2.
        int32 stored = 0;
        band->getInt("Enable", stored);
        bandOn[b].setValue(b == 2 ? 0 : 1);
        int32 type = 0;
        band->getInt("Type", type);
        // These are list indices within each band's mode. Only the third band, b = 2, takes its
        // type from the data.
        bandType[b].setValue(b == 0 || b == 3 ? 1 : (b == 1 ? 0 : type));
        double number = 0.0;
        // A missing number leaves the band's present setting in place. A stored +6 dB becomes (6 +
        // 24) / 48 = 0.625.
        if (band->getFloat("Gain", number))
            bandGain[b].setNormalized(static_cast<float>((number + 24.0) / 48.0));
        if (band->getFloat("Freq", number)) bandFreq[b].setHz(static_cast<float>(number));
        if (band->getFloat("Q", number))
            bandQ[b].setNormalized(static_cast<float>((number * 36.0 - 0.33) / 35.67));
        // The kind needs the restored type, and the band is sent only after all five of its values
        // are in place.
        bandQ[b].setKind(bandType[b].getFilterCode());
        sendBand(b);
        band->releaseRef();
    }
    if (op) op->updateBands(-1);
    if (presetValue)
    {
        // The preset value is set with notification off, so showing the choice does not announce
        // it as a new one. A project ends with no preset chosen, and a preset ends with the one
        // noted at the start.
        presetValue->enableNotify(false);
        presetValue->setValue(fromProject ? UPresetListValue::kNoPreset : chosen);
        presetValue->enableNotify(true);
    }
    updateActive();
    return true;
}

bool QebCtrlEQ::restoreAttributes(FAttributes& attributes)
{
    return restoreBands(attributes, true);
}

// The new object goes to the caller together with its reference. It has the same layout as the
// project attributes, so restoreBands reads both.
FAttributes* QebCtrlEQ::createPresetData()
{
    auto* attributes = new FAttributes;
    storeAttributes(*attributes);
    FAttributes::resolveObjects(attributes);
    return attributes;
}

bool QebCtrlEQ::applyPresetData(CmObject* preset)
{
    // Accepts either an old preset object, turned into attributes first, or attributes as they
    // are. In both cases one reference is held here and released at the end. Anything else returns
    // false before a value is touched.
    FAttributes* attributes = nullptr;
    if (preset && preset->isA("QEBEqPreset"))
    {
        attributes = new FAttributes;
        static_cast<QEBEqPreset*>(preset)->storeAttributes(*attributes);
    }
    else if (preset && preset->isA("FAttributes"))
    {
        attributes = static_cast<FAttributes*>(preset);
        attributes->retain();
    }
    if (!attributes) return false;
    // The bands are taken with nextObject, which moves through the list, so attributes that were
    // read before must start from the beginning again.
    attributes->rewindLists();
    const bool restored = restoreBands(*attributes, false);
    attributes->releaseRef();
    return restored;
}

// ---------------------------------------------------------------------------
// The binary form

bool QebCtrlEQ::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    // A version above the newest known one is refused before any value is changed.
    if (!stream->readInt32(version) || version > kNewestBinaryVersion) return false;
    int32 size = 0;
    if (!stream->readInt32(size) || size < 0) return false;
    // The size counts from just after its own field, so the end is fixed here, before the count is
    // read.
    const int64 end = stream->tell() + size;
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    if (count > 4) count = 4;
    auto readInt = [stream](UValue& value)
    {
        int32 number = 0;
        if (!stream->readInt32(number)) return false;
        value.setValue(number);
        return true;
    };
    for (int32 b = 0; b < count; ++b)
    {
        int32 code = 0;
        float stored = 0.0f;
        if (!readInt(bandOn[b]) || !stream->readInt32(code)) return false;
        bandType[b].setValue(QebEqTypeValue::indexOfOldCode(code));
        if (!readInt(bandGain[b]) || !stream->readFloat(stored)) return false;
        // The frequency is stored in the value's own float form, so it goes in with setFloat and
        // not setHz.
        bandFreq[b].setFloat(stored);
        if (!readInt(bandQ[b])) return false;
        sendBand(b);
    }
    if (!readInt(volume) || !readInt(bypass)) return false;
    // Goes to the recorded end of the block, past whatever else it holds, so the next reader
    // starts in the right place.
    stream->seek(end, 0);
    if (op)
    {
        // Bypass is not part of sendBand and has to be sent to the operator separately.
        op->setEqParameter(bypass.getValue() != 0 ? 1.0f : 0.0f, kBypassTag);
        op->updateBands(-1);
    }
    updateActive();
    return archive.getError() == 0;
}

namespace
{
// A band of the oldest form: on, type, gain, frequency, Q and two floats.
constexpr int32 kLegacyBandWords = 7;
} // namespace

bool QebCtrlEQ::readLegacy(FArchive& archive)
{
    // This form has no version or size: a band count and the bypass state come first, then seven
    // words for each band. With no recorded end to jump to, every word has to be read in order.
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    int32 number = 0;
    if (!stream->readInt32(count) || !stream->readInt32(number)) return false;
    bypass.setValue(number);
    // With a count of 6, four bands are kept and the last loop reads past 2 * 7 = 14 words. A
    // negative count gives neither loop a turn.
    const int32 kept = std::min(count, 4);
    for (int32 b = 0; b < kept; ++b)
    {
        int32 code = 0;
        float frequency = 0.0f;
        float dropped = 0.0f;
        if (!stream->readInt32(number) || !stream->readInt32(code)) return false;
        bandOn[b].setValue(number);
        bandType[b].setValue(QebEqTypeValue::indexOfOldCode(code));
        if (!stream->readInt32(number) || !stream->readFloat(frequency)) return false;
        bandGain[b].setValue(number);
        // Both Q forms of the oldest channels are the integer alone.
        if (!stream->readInt32(number) || !stream->readFloat(dropped) || !stream->readFloat(dropped))
            return false;
        bandQ[b].setValue(number);
        // The frequency comes before Q in the stream but is set only when the whole band has been
        // read, just ahead of sending it.
        bandFreq[b].setFloat(frequency);
        sendBand(b);
    }
    // Bands past the fourth are passed over, so that what follows them is
    // read from its own place; a count beyond the stream fails the read.
    for (int32 b = kept; b < count; ++b)
        for (int32 word = 0; word < kLegacyBandWords; ++word)
            if (!stream->readInt32(number)) return false;
    if (op)
    {
        op->setEqParameter(bypass.getValue() != 0 ? 1.0f : 0.0f, kBypassTag);
        op->updateBands(-1);
    }
    updateActive();
    return archive.getError() == 0;
}

bool QebCtrlEQ::writeBinary(FArchive& archive)
{
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Start-up

void QebCtrlEQ::convertOldPresets()
{
    FPresetPool& pool = FPresetPool::instance();
    // The old and new list names differ only in the case of their letters, so their spelling has
    // to be kept exactly. Looking for an existing list avoids creating the old one just to find it
    // empty.
    FPresetList* old = pool.findExistingList("QEBEqPreset");
    if (!old || old->count() == 0) return;
    FPresetList* current = pool.findList("QebEqPreset", FPresetPool::kCreate);
    if (!current) return;
    QebCtrlEQ* scratch = nullptr;
    for (int32 i = 0; i < old->count(); ++i)
    {
        if (!scratch)
        {
            // One device is made for the first entry and used again for the rest. It is reset
            // first because type indices mean nothing without the band modes that reset sets.
            scratch = new QebCtrlEQ;
            scratch->reset();
        }
        CmObject* preset = old->getObject(i);
        if (!preset) continue;
        auto* attributes = new FAttributes;
        preset->storeAttributes(*attributes);
        attributes->rewindLists();
        // Passing each preset through a device turns it into the present form, including the
        // forced band layout of restoreBands.
        scratch->restoreAttributes(*attributes);
        attributes->releaseRef();
        if (CmObject* data = scratch->createPresetData()) current->addPreset(data, old->getName(i), true);
    }
    if (scratch) scratch->releaseRef();
    // Removed only after the loop, so the old entries are still there while they are read. A later
    // call then finds no old list and returns at once.
    pool.removeList("QEBEqPreset");
}

namespace
{

// The filter names are translated texts; asking for each once fills them.
void qebEqTranslateNames()
{
    for (int32 code = 1; code <= 14; ++code)
        QebEqTypeValue::filterName(code);
}

// These static objects register the two functions for start-up: the names in the ordinary stage
// and the preset conversion in the post stage.
FInitializer gEqInitializer(&qebEqTranslateNames, "QebCtrlEQ");
FPostInitializer gEqPostInitializer(&QebCtrlEQ::convertOldPresets, "QebCtrlEQ");

} // namespace
