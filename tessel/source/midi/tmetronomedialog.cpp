/*
 * Builds the metronome's setup dialog and carries its edits to the settings, the metronome and the
 * audio click. Values come into being on demand: findValue returns an existing one or has
 * makeValue create it from the stored setting, and the values table keeps it under its name.
 * Changes arrive in update, where the value's tag selects an immediate reaction such as a test
 * note or a new beep volume. The settings themselves are written by storeSettings on OK, which
 * covers just the values that were made, and the metronome is then reset so that it takes them up.
 * A private output port holds the MIDI choice until then.
 */
#include "midi/tmetronomedialog.h"

#include "audio/click/qebaudioclick.h"
#include "audio/files/audiofile.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/values/pvelocityvalue.h"
#include "midi/tmetronome.h"
#include "midi/values/pmidinotevalue.h"
#include "model/devices/ports/pportvalue.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"
#include "transportdevices/transportservices.h"

#include <cstring>
#include <string>

namespace
{

// The texts of the metronome that the translator and the description see.
const UTranslatedString kMetronomeTexts[] = {
    UTranslatedString(u"Metronome"),     UTranslatedString(u"MIDI Click"),    UTranslatedString(u"MIDI Output"),
    UTranslatedString(u"High Note"),     UTranslatedString(u"High Velocity"), UTranslatedString(u"Low Note"),
    UTranslatedString(u"Low Velocity"),  UTranslatedString(u"Audio Click"),   UTranslatedString(u"In Play"),
    UTranslatedString(u"In Record"),     UTranslatedString(u"Metronome Setup"),
    UTranslatedString(u"Precount Bars"), UTranslatedString(u"Choose Metronome Sound"),
};
// The titles are picked by position: index 10 is "Metronome Setup" and index 12 the file chooser's
// title. Inserting a text earlier in the table shifts both, so new texts belong at the end or
// these indices must follow.
const UTranslatedString& metronomeDialogTitle()
{
    return kMetronomeTexts[10];
}
const UTranslatedString& metronomeChooserTitle()
{
    return kMetronomeTexts[12];
}

std::string metronomeDialogUtf8(const Veltraxon::String& text)
{
    // toMultiByte converts the string in place, so it works on a copy and the caller's text stays
    // as it was. A null result becomes an empty string, because std::string must not be built from
    // a null pointer.
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// What the table says of each value: its settings key and default, its tag.
struct MetronomeValueRow
{
    const char8* name;
    const char8* key;
    int32 fallback;
    int32 tag;
};

// The switches and plain integers, with their ranges where they have one.
struct MetronomeIntRow
{
    const char8* name;
    // May be null for a value that has no setting of its own; stored then yields the fallback
    // without asking the pool.
    const char8* key;
    int32 fallback;
    // 0 for values that update does not react to; they matter when storeSettings reads them.
    int32 tag;
    // The range limits a UIntValue; rows with isSwitch become a plain UValue, and their range is
    // not used.
    int32 minimum;
    int32 maximum;
    bool isSwitch;
};

// A row here gives a value its start, but storing is separate: a new setting also needs a storeInt
// call with the same key in storeSettings. The row useFixedSignature has no key and is not stored,
// so it starts at 0 each time the dialog opens.
const MetronomeIntRow kMetronomeIntRows[] = {
    {"midiClick", "MidiClick", 1, TMetronomeDialog::kMidiClickTag, 0, 1, true},
    {"audioClick", "AudioClick", 1, TMetronomeDialog::kAudioClickTag, 0, 1, true},
    {"beep", "Beep", 1, TMetronomeDialog::kBeepTag, 0, 1, true},
    {"beepVolume", "BeepVolume", 16383, TMetronomeDialog::kBeepVolumeTag, 0, 32767, false},
    {"beepVolumeHi", "BeepVolumeHi", 16383, TMetronomeDialog::kBeepVolumeHiTag, 0, 32767, false},
    {"beepPitchLo", "BeepPitchLo", 16383, TMetronomeDialog::kBeepPitchLoTag, 0, 32767, false},
    {"beepPitchHi", "BeepPitchHi", 16383, TMetronomeDialog::kBeepPitchHiTag, 0, 32767, false},
    {"custom", "CustomClick", 0, TMetronomeDialog::kCustomTag, 0, 1, true},
    {"highSoundVol", "HighSoundVolume", 16383, TMetronomeDialog::kHighSoundVolumeTag, 0, 32767, false},
    {"lowSoundVol", "LowSoundVolume", 16383, TMetronomeDialog::kLowSoundVolumeTag, 0, 32767, false},
    {"precount", "Precount", 1, TMetronomeDialog::kPrecountTag, 0, 1, true},
    {"precountBars", "PrecountBars", 2, 0, 1, 16, false},
    {"useSignatureOption", "UseSignatureOption", 0, TMetronomeDialog::kSignatureOptionTag, 0, 2, false},
    {"useFixedSignature", nullptr, 0, 0, 0, 1, true},
    {"useCountBase", "UseCountBase", 0, 0, 0, 1, true},
    {"inPlay", "InPlay", 1, 0, 0, 1, true},
    {"inRecord", "InRecord", 1, 0, 0, 1, true},
};

bool metronomeDialogIs(const char8* name, const char8* other)
{
    // Tolerates a null first name, which then matches nothing; the second must not be null.
    return name && std::strcmp(name, other) == 0;
}

// The ratio of a 0..32767 setting.
float metronomeDialogRatio(int32 value)
{
    // The default 16383 gives just under 0.5, and 32767 gives exactly 1.0.
    return static_cast<float>(value) / 32767.0f;
}

void installMetronomeDialog()
{
    TMetronomeDialog::install();
}

// Runs installMetronomeDialog through the initializer mechanism, so no other code has to name this
// dialog to make it available.
FInitializer gMetronomeDialogStart(&installMetronomeDialog, "TMetronomeDialog");

} // namespace

// ------------------------------------------------------------- lifetime

TMetronomeDialog::TMetronomeDialog()
    : UModalDialog(Veltraxon::Rect(200, 200, 670, 520), 0, metronomeDialogTitle().getText()),
      metronome(TMetronome::getInstance())
{
    addHelpButton(kHelpTopic);
    addButtons();
    if (UView* view = UIWizard::instance()->createView(kTemplate, static_cast<IController*>(this)))
        addView(view);
    // The view's own scheme comes first, then the default one; without either the margin is 0. The
    // fit comes after the template view was added, since the rectangle given to the base class
    // does not depend on the content.
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme ? scheme->getMetric(0) + scheme->getMetric(1) : 0;
    sizeToFit(0, margin);
}

TMetronomeDialog::~TMetronomeDialog()
{
    // The values go before the preview port, because the midiOutput value was built on that port.
    for (int32 i = 0; i < valueCount; ++i)
    {
        UValue* value = values[i].value;
        if (metronomeDialogIs(values[i].name, "preroll") || metronomeDialogIs(values[i].name, "postroll"))
            continue; // the transport device's own
        // Cut the link to the dialog before giving up the reference: a value that someone else
        // still holds would otherwise keep a controller that is gone. The tag is passed back
        // unchanged.
        value->setController(nullptr, value->getTag(), false);
        value->releaseRef();
    }
    if (previewPort)
    {
        previewPort->disconnectAll();
        previewPort->releaseRef();
    }
}

// Returns false when a description exists but lacks the template, so the caller learns that no
// dialog was shown. True means it was shown and closed again, whether by OK or Cancel.
bool TMetronomeDialog::run()
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    if (description && !description->findTemplate(kTemplate)) return false;
    auto* dialog = new TMetronomeDialog;
    dialog->runModal();
    // runModal returns after the dialog has ended, so the reference from new is given up here and
    // the dialog must not be touched afterwards.
    dialog->releaseRef();
    return true;
}

void TMetronomeDialog::install()
{
    // Fills a slot in TransportServices with run, so that the transport side can open the dialog
    // through a function pointer without including this class.
    TransportServices::metronomeSetup() = &TMetronomeDialog::run;
}

tresult TMetronomeDialog::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        // The caller receives a counted reference and has to release it, as with any
        // queryInterface.
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UModalDialog::queryInterface(iid, obj);
}

tresult TMetronomeDialog::handleMessage(FMessage* message)
{
    return message && notify(*message) ? Veltraxon::kResultTrue : Veltraxon::kResultFalse;
}

// ------------------------------------------------------------- values

int32 TMetronomeDialog::stored(const char8* key, int32 fallback) const
{
    int32 value = fallback;
    // The fallback is set again after a failed read, so the result does not depend on what getInt
    // leaves in value.
    if (!key || !FDefaultPool::instance()->getInt(TMetronome::kDeviceName, key, value)) value = fallback;
    return value;
}

// Looks up without creating, unlike findValue. preview and storeSettings rely on the difference:
// null tells them that the dialog has no such value, and the stored setting counts.
UValue* TMetronomeDialog::made(const char8* name) const
{
    for (int32 i = 0; i < valueCount; ++i)
        if (metronomeDialogIs(values[i].name, name)) return values[i].value;
    return nullptr;
}

int32 TMetronomeDialog::intOf(const char8* name) const
{
    UValue* value = made(name);
    // 0 also stands for a value that was not made, so callers for whom 0 is a real setting check
    // made first, as preview does.
    return value ? value->getValue() : 0;
}

void TMetronomeDialog::keep(const char8* name, UValue* value)
{
    // The table keeps the name pointer, not a copy. makeValue therefore passes its own literals or
    // a row's name instead of the caller's string, which may not live as long as the dialog.
    if (valueCount < static_cast<int32>(std::size(values))) values[valueCount++] = {name, value};
}

UValue* TMetronomeDialog::findValue(const char8* name)
{
    if (!name) return nullptr;
    // Two requests for the same name share one value, so controls bound to it stay in step and the
    // stored setting is not read a second time over an edit.
    if (UValue* value = made(name)) return value;
    return makeValue(name);
}

UValue* TMetronomeDialog::makeValue(const char8* name)
{
    // The general path sets the number first, attaches the controller next and puts the value in
    // the table last. With no controller attached yet, loading a stored note cannot reach update
    // and sound a preview. The branches for the rolls and the MIDI output return early because
    // they do their own bookkeeping.
    UValue* value = nullptr;
    const char8* kept = nullptr;
    int32 tag = 0;
    for (const MetronomeIntRow& row : kMetronomeIntRows)
        if (metronomeDialogIs(name, row.name))
        {
            const int32 initial = stored(row.key, row.fallback);
            if (row.isSwitch)
            {
                value = new UValue;
                // Any stored number other than 0 counts as on.
                value->setValue(initial != 0 ? 1 : 0);
            }
            else
            {
                value = new UIntValue(row.minimum, row.maximum);
                value->setValue(initial);
            }
            kept = row.name;
            tag = row.tag;
            break;
        }
    if (!value)
    {
        if (metronomeDialogIs(name, "channel"))
        {
            value = new UIntValue(1, 16);
            // Channels are stored from 0 to 15 but shown from 1 to 16: the default 9 appears as
            // 10, and storeSettings subtracts the 1 again.
            value->setValue(stored("Channel", 9) + 1);
            kept = "channel";
            tag = kChannelTag;
        }
        else if (metronomeDialogIs(name, "highNote") || metronomeDialogIs(name, "lowNote"))
        {
            // The branch has already limited the name to two candidates, so its first letter is
            // enough to tell high from low.
            const bool high = name[0] == 'h';
            value = new PMidiNoteValue;
            value->setValue(stored(high ? "HighNote" : "LowNote", 60));
            kept = high ? "highNote" : "lowNote";
            tag = high ? kHighNoteTag : kLowNoteTag;
        }
        else if (metronomeDialogIs(name, "highVel") || metronomeDialogIs(name, "lowVel"))
        {
            const bool high = name[0] == 'h';
            value = new PVelocityValue;
            value->setValue(stored(high ? "HighVelocity" : "LowVelocity", high ? 100 : 80));
            kept = high ? "highVel" : "lowVel";
            tag = high ? kHighVelocityTag : kLowVelocityTag;
        }
        else if (metronomeDialogIs(name, "highSound") || metronomeDialogIs(name, "highSoundDisp") ||
                 metronomeDialogIs(name, "lowSound") || metronomeDialogIs(name, "lowSoundDisp"))
        {
            // Four names are served here: the plain ones hold the full path, which is what gets
            // stored, and those with "Disp" hold just the file name for display. Without a stored
            // path the text stays empty.
            const bool high = name[0] == 'h';
            const bool shown = std::strstr(name, "Disp") != nullptr;
            Veltraxon::String text;
            if (auto* path = static_cast<FPath*>(
                    FDefaultPool::instance()->getObject(TMetronome::kDeviceName, high ? "HighSound" : "LowSound",
                                                        "FPath")))
            {
                if (shown)
                    text.assign(path->getName());
                else
                    path->getFullPath(text);
            }
            value = new UStringValue(text.text16());
            kept = high ? (shown ? "highSoundDisp" : "highSound") : (shown ? "lowSoundDisp" : "lowSound");
        }
        else if (metronomeDialogIs(name, "highBrowse") || metronomeDialogIs(name, "lowBrowse"))
        {
            const bool high = name[0] == 'h';
            value = new UValue;
            kept = high ? "highBrowse" : "lowBrowse";
            tag = high ? kHighBrowseTag : kLowBrowseTag;
        }
        else if (metronomeDialogIs(name, "signature") || metronomeDialogIs(name, "countBase"))
        {
            const bool signature = name[0] == 's';
            auto* fraction = new TSignatureValue;
            // Numerator and denominator lie under separate keys, so each falls back by itself: 4/4
            // for the signature, 1/4 for the count base.
            fraction->setFraction(stored(signature ? "SignatureN" : "CountBaseN", signature ? 4 : 1),
                                  stored(signature ? "SignatureD" : "CountBaseD", 4));
            value = fraction;
            kept = signature ? "signature" : "countBase";
        }
        else if (metronomeDialogIs(name, "preroll") || metronomeDialogIs(name, "postroll"))
        {
            TransportDevice* device = TransportDevice::getInstance();
            if (!device) return nullptr;
            // The second letter decides: "preroll" has an r there, "postroll" an o.
            const bool pre = name[1] == 'r';
            TTimeValue& roll = pre ? device->getPreRollValue() : device->getPostRollValue();
            roll.setFollowTransport(false);
            if (TGTransport* transport = TGTransport::getGlobal()) roll.setDomain(transport->getMusicalDomain());
            // These are the device's live values, not copies: an edit acts on the device directly
            // and storeSettings has nothing to write for them. The early return leaves their
            // controller alone, and the destructor skips them by name because no reference was
            // taken here.
            keep(pre ? "preroll" : "postroll", &roll);
            return &roll;
        }
        else if (metronomeDialogIs(name, "midiOutput"))
        {
            // The menu works on this ownerless port, so trying out a choice leaves the metronome's
            // real connection as it is until OK.
            previewPort = new PMidiOutput(nullptr, "Fake");
            PPortFilter filter(PPortFilter::kInputs, "midi");
            filter.addSubType("system");
            filter.addSubType("extern");
            // The port the metronome plays to, of those the menu offers.
            PPort* own = metronome ? metronome->getOutputPort(0, "midi") : nullptr;
            for (int32 i = 0; own && i < own->getConnectionCount(); ++i)
                if (PPort* peer = own->getConnection(i); peer && filter.accepts(peer))
                {
                    previewPort->connect(peer);
                    break;
                }
            auto* port = new PPortValue(previewPort, filter);
            port->setController(this, kOutputTag, false);
            // Must come before outputChanged, which finds the value through made and would return
            // without setting the device and port names.
            keep("midiOutput", port);
            outputChanged();
            return port;
        }
    }
    if (!value) return nullptr;
    value->setController(this, tag, false);
    keep(kept, value);
    return value;
}

UView* TMetronomeDialog::verifyView(UView* view, FViewNode* node)
{
    if (!view || !node) return view;
    // Remembers the two browse buttons so that browse can change their tooltips later; the view
    // itself is returned unchanged. findValue is used here because it also creates the full path
    // value, which browse and storeSettings later look up with made.
    const std::string& name = node->getName();
    const bool high = name == "highBrowse";
    if (high || name == "lowBrowse")
    {
        (high ? highBrowseView : lowBrowseView) = view;
        if (auto* sound = static_cast<UStringValue*>(findValue(high ? "highSound" : "lowSound")))
            view->setToolTip(sound->getString().text16());
    }
    return view;
}

// ------------------------------------------------------------- reactions

double TMetronomeDialog::level() const
{
    // Gives the click level as a share of its range: with 0 to 127, a level of 64 yields about
    // 0.504. Without a metronome, or with an empty range that would divide by zero, the full level
    // 1.0 applies.
    UValue* parameter = metronome ? metronome->findValueByPath("clickLevel") : nullptr;
    if (!parameter || parameter->getMax() == parameter->getMin()) return 1.0;
    return static_cast<double>(parameter->getValue() - parameter->getMin()) /
           (parameter->getMax() - parameter->getMin());
}

void TMetronomeDialog::outputChanged()
{
    auto* port = static_cast<PPortValue*>(made("midiOutput"));
    if (!port || !previewPort) return;
    // Mirrors the menu's choice onto the preview port and into the two names that storeSettings
    // later hands on. No port, or one without a device name, is recorded as kNotConnected in both.
    PPort* chosen = port->portOfValue();
    previewPort->disconnectAll();
    Veltraxon::String device;
    if (chosen && chosen->getDeviceName(device))
    {
        outputPortName = FString(chosen->getName());
        outputDeviceName = FString(device);
        previewPort->connect(chosen);
    }
    else
    {
        outputPortName = FString(kNotConnected);
        outputDeviceName = FString(kNotConnected);
    }
}

void TMetronomeDialog::preview(bool high)
{
    // The test note goes through the metronome's real port, not the preview port, so it sounds
    // where the metronome is connected now; a newly chosen output takes effect with OK.
    PMidiOutput* output =
        metronome ? static_cast<PMidiOutput*>(metronome->getOutputPort(0, "midi")) : nullptr;
    if (!output) return;
    // The dialog's value counts from 1 and the stored one from 0, so the 1 is subtracted in one
    // case only. Both give 9 for the default channel.
    const int32 channel = made("channel") ? intOf("channel") - 1 : stored("Channel", 9);
    const int32 note = made(high ? "highNote" : "lowNote") ? intOf(high ? "highNote" : "lowNote")
                                                          : stored(high ? "HighNote" : "LowNote", 60);
    const int32 velocity = made(high ? "highVel" : "lowVel")
                               ? intOf(high ? "highVel" : "lowVel")
                               : stored(high ? "HighVelocity" : "LowVelocity", high ? 100 : 80);
    // Velocity follows the click level: 100 at level 64 of 127 becomes 50, as the fraction is cut
    // off. At level 0 the note-on carries velocity 0, which MIDI treats as a note-off, so nothing
    // sounds.
    const auto scaled = static_cast<uint8>(static_cast<int32>(velocity * level()) & 0xFF);
    // Note-on and note-off follow each other at once, so no note is left hanging; on channel 9 the
    // status bytes are 0x99 and 0x89.
    for (uint8 status : {uint8(0x90), uint8(0x80)})
    {
        auto* event = new PMidiEvent(static_cast<uint8>(status + (channel & 0x0F)), static_cast<uint8>(note & 0x7F),
                                     scaled);
        event->setFlags(PMidiEvent::kImmediate);
        output->send(event);
        event->releaseRef();
    }
}

void TMetronomeDialog::browse(bool high)
{
    // The handler registry's own types, lent: the list must not release them.
    CmArray types;
    AudioFile::addFileTypes(types, 0, 0);
    FNPath start;
    // Without a remembered media folder the selector gets null instead of an unset path.
    const bool hasStart = start.getDefaultPath(kMediaPathKey);
    UFileSelector selector(UFileSelector::kOpenFile, metronomeChooserTitle().getText(), &types, 0,
                           hasStart ? &start : nullptr);
    selector.setParentWindow(this);
    // Fewer than one chosen file means the selection was cancelled, and nothing changes.
    if (selector.run() < 1) return;
    FPath* chosen = selector.getResult(0);
    if (!chosen) return;
    Veltraxon::String folder;
    // The folder is remembered as soon as a file is chosen, independent of whether the dialog
    // later ends with OK.
    if (chosen->getFolderPath(folder))
    {
        FNPath media = FNPath::fromNative(metronomeDialogUtf8(folder), FPath::kFolder);
        media.setDefaultPath(kMediaPathKey);
    }
    Veltraxon::String full;
    chosen->getFullPath(full);
    auto* sound = static_cast<UStringValue*>(made(high ? "highSound" : "lowSound"));
    auto* shown = static_cast<UStringValue*>(made(high ? "highSoundDisp" : "lowSoundDisp"));
    UView* button = high ? highBrowseView : lowBrowseView;
    // Path, display name and button change together or not at all, so the dialog cannot show one
    // file and store another.
    if (!sound || !shown || !button) return;
    sound->setString(full.text16());
    shown->setString(chosen->getName().text16());
    button->setToolTip(full.text16());
    // The audio click loads the sound right away, so the choice can be heard while the dialog is
    // open; the path reaches the settings in storeSettings.
    if (QebAudioClick* click = QebAudioClick::getInstance())
    {
        if (high)
            click->loadHighSound(chosen);
        else
            click->loadLowSound(chosen);
    }
}

void TMetronomeDialog::update(CmObject* sender, int32 message)
{
    // Only senders that are values carry a tag; everything else goes to the base class, and the
    // cast below depends on this check.
    if (!sender || !sender->isA("UValue"))
    {
        UModalDialog::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    QebAudioClick* click = QebAudioClick::getInstance();
    auto fraction = [value] { return metronomeDialogRatio(value->getValue()); };
    // Computed when called, so the level is looked up just for the volume cases. A setting of
    // 16383 at full level gives a gain of about 0.5; pitches use the bare ratio because loudness
    // must not shift them.
    const auto gain = [&] { return static_cast<float>(level()) * fraction(); };
    switch (value->getTag())
    {
    case kOkTag:
        // A button's change back to 0 is ignored, so one click does not store and close twice.
        if (value->getValue() == 0) return;
        // Stores before closing, while the values still exist.
        storeSettings();
        setModalAnswer(kOkTag);
        close();
        return;
    case kCancelTag:
        if (value->getValue() == 0) return;
        setModalAnswer(kCancelTag);
        close();
        return;
    case kOutputTag:
        outputChanged();
        return;
    case kHighNoteTag:
    case kHighVelocityTag:
    case kChannelTag:
        preview(true);
        return;
    case kLowNoteTag:
    case kLowVelocityTag:
        preview(false);
        return;
    case kBeepTag:
        // Beep and custom sound are opposite faces of one switch in the audio click: turning beep
        // on turns the custom click off, and the reverse. Whichever value changed last decides.
        if (click) click->setCustomClick(value->getValue() == 0);
        return;
    case kCustomTag:
        if (click) click->setCustomClick(value->getValue() != 0);
        return;
    case kBeepVolumeTag:
        if (click) click->setLowBeepVolume(gain());
        return;
    case kBeepVolumeHiTag:
        if (click) click->setHighBeepVolume(gain());
        return;
    case kBeepPitchLoTag:
        if (click) click->setLowPitch(fraction());
        return;
    case kBeepPitchHiTag:
        if (click) click->setHighPitch(fraction());
        return;
    case kHighSoundVolumeTag:
        if (click) click->setHighSoundVolume(gain());
        return;
    case kLowSoundVolumeTag:
        if (click) click->setLowSoundVolume(gain());
        return;
    case kHighBrowseTag:
        browse(true);
        return;
    case kLowBrowseTag:
        browse(false);
        return;
    // Values without an immediate effect end here, such as the MIDI click, audio click and
    // precount switches; they take effect through storeSettings.
    default:
        return;
    }
}

// ------------------------------------------------------------- storing

void TMetronomeDialog::storeSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    const char8* group = TMetronome::kDeviceName;
    // Without the output menu the dialog knows no choice: the stored one stays.
    // The metronome's own activation does not reconnect its port by name, so
    // the choice is stored and connected the way the MIDI setup does it.
    if (made("midiOutput"))
    {
        const std::string device = metronomeDialogUtf8(outputDeviceName);
        const std::string port = metronomeDialogUtf8(outputPortName);
        if (metronome)
            metronome->choosePort(false, device.c_str(), port.c_str());
        else
        {
            pool->setString8(group, "OutputDevice", device.c_str());
            pool->setString8(group, "OutputPort", port.c_str());
        }
    }
    auto storeInt = [&](const char8* key, const char8* name, int32 offset = 0)
    {
        // A value that was not made is skipped, so a template without that control leaves the
        // stored setting untouched.
        if (UValue* value = made(name)) pool->setInt(group, key, value->getValue() + offset);
    };
    auto storeSound = [&](const char8* key, const char8* name)
    {
        auto* text = static_cast<UStringValue*>(made(name));
        if (!text) return;
        // The metronome reads its sounds as paths.
        auto* path = new FNPath(FNPath::fromNative(metronomeDialogUtf8(text->getString()), FPath::kFile));
        pool->setObject(group, key, path);
    };
    auto storeFraction = [&](const char8* numeratorKey, const char8* denominatorKey, const char8* name)
    {
        if (auto* fraction = static_cast<TSignatureValue*>(made(name)))
        {
            pool->setInt(group, numeratorKey, fraction->getNumerator());
            pool->setInt(group, denominatorKey, fraction->getDenominator());
        }
    };
    storeInt("MidiClick", "midiClick");
    // The shown channel goes back to counting from 0: 10 is stored as 9.
    storeInt("Channel", "channel", -1);
    storeInt("HighNote", "highNote");
    storeInt("HighVelocity", "highVel");
    storeInt("LowNote", "lowNote");
    storeInt("LowVelocity", "lowVel");
    storeInt("AudioClick", "audioClick");
    storeInt("Beep", "beep");
    storeInt("BeepVolume", "beepVolume");
    storeInt("BeepVolumeHi", "beepVolumeHi");
    storeInt("BeepPitchLo", "beepPitchLo");
    storeInt("BeepPitchHi", "beepPitchHi");
    storeInt("CustomClick", "custom");
    // The full path is stored; the display value is derived from it again the next time.
    storeSound("HighSound", "highSound");
    storeInt("HighSoundVolume", "highSoundVol");
    storeSound("LowSound", "lowSound");
    storeInt("LowSoundVolume", "lowSoundVol");
    storeInt("Precount", "precount");
    storeInt("PrecountBars", "precountBars");
    storeInt("UseSignatureOption", "useSignatureOption");
    storeFraction("SignatureN", "SignatureD", "signature");
    storeInt("UseCountBase", "useCountBase");
    storeFraction("CountBaseN", "CountBaseD", "countBase");
    storeInt("InPlay", "inPlay");
    storeInt("InRecord", "inRecord");
    // Has to stay last: the metronome deactivates and activates again here, and anything written
    // to the pool later would miss that restart.
    if (metronome) metronome->resetPorts();
}
