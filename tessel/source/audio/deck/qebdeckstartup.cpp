/*
 * Sets the deck up in two start-up phases and then serves its preference items. Static objects
 * queue prepare() and start() and register host class factories, which look the deck up when they
 * run and so can be registered before one exists. The items are entered before the deck is made,
 * so preferenceChanged() does nothing while there is no global deck. Once there is one, values
 * move between item and deck in the direction the caller names, and a new scrub response is also
 * stored for the scrub clock.
 */
#include "audio/deck/qebdeckstartup.h"

#include "audio/deck/qebdeck.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "model/devices/studio/pstudio.h"
#include "transport/scrub/engineaudiosettings.h"

namespace
{

FPreInitializer gPrepareRecord(&QebDeckStartup::prepare, QebDeckStartup::kRecordName, 0);
FInitializer gStartRecord([] { QebDeckStartup::start(); }, QebDeckStartup::kRecordName,
                          QebDeckStartup::kAfterRecord);

const bool gHostClassesRegistered = []
{
    FHostClasses::addRegistrar(
        []
        {
            // The deck is looked up inside the factory, so one made after this registration is
            // still found. The cast selects this interface's own base within the deck, and no
            // reference is added here.
            FHostClasses::registerClass(Veltraxon::IAudioDevice::iid,
                                        []() -> Veltraxon::FUnknown*
                                        {
                                            QebDeck* deck = QebDeck::instance();
                                            return deck ? static_cast<Veltraxon::IAudioDevice*>(deck)
                                                        : nullptr;
                                        });
            FHostClasses::registerClass(Veltraxon::IAudioDeviceManager::iid,
                                        []() -> Veltraxon::FUnknown*
                                        {
                                            QebDeck* deck = QebDeck::instance();
                                            return deck ? static_cast<Veltraxon::IAudioDeviceManager*>(deck)
                                                        : nullptr;
                                        });
        });
    return true;
}();

const char16* deckTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// The scrub clock's factor follows the studio's deck: the middle response,
// the preference's default, keeps the clock's plain speed.
void publishScrubFactor(const QebDeck& deck)
{
    // A response of 0.5 gives 2.0 * 0.5 = 1.0, the plain speed; 0.25 gives 0.5 and 1.0 gives 2.0.
    // The stored factor does not follow the deck by itself, so call this after a change of the
    // response.
    EngineAudioSettings::scrubFactor.store(2.0 * deck.getScrubResponse());
}

// The value carries the registration default; the callback then shows the
// deck's setting when there is a deck.
GPreferenceValue* makeItem(int32 kind, const char16* title, int32 tag, UValue* value, int32 initial)
{
    value->setValue(initial);
    auto* item = new GPreferenceValue(kind, title, &QebDeckStartup::preferenceChanged, tag, value);
    // The untranslated title is part of the place where the setting is kept, so rewording a title
    // changes that place too.
    item->setDefaultsLocation(QebDeckStartup::kPreferenceKey, Veltraxon::String(title).text8());
    return item;
}

} // namespace

void QebDeckStartup::prepare()
{
    addPreferences();
    if (FDefaults* group = QebDeck::getSettingsGroup(false)) carryOverOldKeys(*group);
}

void QebDeckStartup::addPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    // Each path ends with nullptr; keep it last when a level is added.
    const char16* scrubPath[] = {deckTranslated(u"Transport"), deckTranslated(u"Scrub"), nullptr};
    const char16* qebPath[] = {deckTranslated(u"Qeb"), nullptr};

    manager->addPreference(makeItem(GPreferenceValue::kSlider, u"Scrub Response (Speed)", kScrubResponseItem,
                                    new UIntValue(0, 100), 50),
                           scrubPath);
    manager->addPreference(
        makeItem(GPreferenceValue::kSlider, u"Scrub Volume", kScrubVolumeItem, new UIntValue(0, 1000), 500),
        scrubPath);
    manager->addPreference(
        makeItem(GPreferenceValue::kOnOff, u"CPU Saving Scrub Mode", kCpuSavingScrubItem, new UValue, 1), scrubPath);
    // The order of the texts matters: preferenceChanged() passes this value to
    // setAutoMonitoringMode() as a plain number, so moving a text changes which mode it selects.
    auto* modes = new UStringListValue;
    for (const char16* text :
         {u"Manual", u"While Record Enabled", u"While Record Running", u"Tapemachine Style"})
        modes->appendString(deckTranslated(text));
    manager->addPreference(makeItem(GPreferenceValue::kChoice, u"Auto Monitoring", kAutoMonitoringItem, modes, 0),
                           qebPath);
}

void QebDeckStartup::carryOverOldKeys(FDefaults& group)
{
    int32 value = 0;
    if (group.getInt(QebDeck::kPreloadAmountKey, value))
    {
        // An old amount of 3 is stored as 5. Removing the old key afterwards keeps the 2 from
        // being added again at the next start.
        group.setInt(QebDeck::kPreloadSecondsKey, value + 2);
        group.removeValue(QebDeck::kPreloadAmountKey);
    }
    if (group.getInt(QebDeck::kInputLatencyKey, value))
    {
        group.setInt(QebDeck::kRecordShiftKey, value);
        group.removeValue(QebDeck::kInputLatencyKey);
    }
}

QebDeck* QebDeckStartup::start()
{
    // A repeated call answers the existing deck and builds no second one.
    if (QebDeck* deck = QebDeck::instance()) return deck;
    PStudio* studio = PStudio::instance();
    if (!studio) return nullptr;
    // The studio takes over the deck's reference; the global deck holds none.
    auto* deck = new QebDeck;
    QebDeck::setInstance(deck);
    // Take names are the audio device's to give.
    IQebTakeNameProvider::install(deck);
    publishScrubFactor(*deck);
    if (studio->addDevice(deck, kStudioFlags)) return deck;
    deck->release();
    return nullptr;
}

void QebDeckStartup::preferenceChanged(UValue* item, int32 direction)
{
    QebDeck* deck = QebDeck::instance();
    if (!item || !deck) return;
    // Any direction other than kWriteState counts as loading, where the deck's setting overwrites
    // the item's value.
    const bool applied = direction == GPreferenceValue::kWriteState;
    switch (item->getTag())
    {
    case kScrubResponseItem:
        if (applied)
        {
            // The slider counts whole steps and the deck takes a fraction: 25 on the 0 to 100
            // slider arrives as 0.25, and loading turns that back into 100.0 * 0.25 = 25.
            deck->setScrubResponse(item->getNormalized());
            publishScrubFactor(*deck);
        }
        else
            item->setValue(static_cast<int32>(100.0 * deck->getScrubResponse()));
        break;
    case kScrubVolumeItem:
        // This slider has 1000 steps, so a volume of 0.5 loads as 500, the value the item is
        // registered with.
        if (applied)
            deck->setScrubVolume(item->getNormalized());
        else
            item->setValue(static_cast<int32>(1000.0 * deck->getScrubVolume()));
        break;
    case kCpuSavingScrubItem:
        if (applied)
            deck->setCpuSavingScrub(item->getValue() != 0);
        else
            item->setValue(deck->getCpuSavingScrub() ? 1 : 0);
        break;
    case kAutoMonitoringItem:
        if (applied)
            deck->setAutoMonitoringMode(item->getValue());
        else
            item->setValue(deck->getAutoMonitoringMode());
        break;
    default:
        break;
    }
}
