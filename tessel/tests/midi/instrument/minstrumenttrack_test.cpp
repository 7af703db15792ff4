// Instrument tracks and their channels: the MIDI channel that hides volume,
// pan and mute, allocation, the stored forms and the preset description.

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/media/attributedeclarations.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/values/ustringlistvalue.h"
#include "base/strings/vstring.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/instrument/qebinstrumentmidichannel.h"
#include "midi/instrument/minstrumenttrackservices.h"
#include "midi/trackservices/pqebichannelcontroller.h"
#include "audio/plugins/presets/qebpresetconverterhelper.h"
#include "base/components/fcomponentregistry.h"
#include "midi/tracks/mmiditrackevent.h"

#include "../model/midiparttesting.h"
#include "base/files/fnfilesystem.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/notify/fdependencies.h"
#include "midi/pmidiport.h"
#include "midi/plugins/qebmidiinput.h"
#include "midi/pmidievent.h"
#include "transport/transport/tgtransport.h"
#include "gui/views/uview.h"
#include "gui/description/uguidescription.h"
#include "gui/skin/uiwizard.h"
#include "tessel/tests/audio/plugins/plugintesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using MidiPartTesting::Held;

// What the start-up installs for instrument tracks.
void instrumentStartUp()
{
    // The tests below call this at their start or in the fixture's SetUp. Google Test runs them in
    // one process unless told otherwise, so the registration must stand being repeated.
    MInstrumentTrack::startUp();
}
using MidiPartTesting::PartTestRoot;

TEST(InstrumentMidiChannel, HidesVolumePanMuteAndSoloOfAnOrdinaryMidiChannel)
{
    instrumentStartUp();
    Held<PMidiChannel> plain(new PMidiChannel);
    Held<QebInstrumentMidiChannel> hidden(new QebInstrumentMidiChannel);
    // The count is taken relative to the plain channel, so a parameter added to both classes
    // leaves the test valid. The count alone would also pass if four other parameters were
    // missing, which is why the tags are checked one by one below.
    EXPECT_EQ(hidden->countParameters(), plain->countParameters() - 4);
    std::set<int32> tags;
    for (int32 i = 0; i < hidden->countParameters(); ++i)
    {
        const int32 tag = hidden->getParameterTag(i);
        EXPECT_FALSE(tag >= 1025 && tag <= 1028) << i;
        // The tags gathered here are the reference for the second loop: the first loop shows that
        // 1025 to 1028 are gone, the second that nothing else went with them.
        tags.insert(tag);
    }
    // Every other tag of the plain channel is still there.
    for (int32 i = 0; i < plain->countParameters(); ++i)
    {
        // The plain channel is walked in full. Its tags 1025 to 1028 are skipped, and each
        // remaining one must be in the set, whatever its index is in the hiding channel.
        const int32 tag = plain->getParameterTag(i);
        if (tag < 1025 || tag > 1028)
        {
            EXPECT_TRUE(tags.count(tag)) << tag;
        }
    }
    // The plain channel is asked first for two of the paths. It shows that the names are right, so
    // that a null from the hiding channel means the value is hidden and not that the path is
    // misspelt.
    EXPECT_NE(plain->findValueByPath("volume"), nullptr);
    EXPECT_NE(plain->findValueByPath("solo"), nullptr);
    for (const char8* path : {"volume", "pan", "mute", "solo"})
        EXPECT_EQ(hidden->findValueByPath(path), nullptr) << path;
    // Lookup by tag is a way in of its own, beside listing by index and lookup by path. A value
    // left reachable by one of the three would not be hidden.
    for (int32 tag : {1025, 1026, 1027, 1028}) EXPECT_EQ(hidden->getParameterByTag(tag), nullptr) << tag;
    // A tag outside the hidden range must still be found, otherwise a lookup that answered null to
    // everything would satisfy the loop above.
    EXPECT_NE(hidden->getParameterByTag(PMidiChannel::kMonitorTag), nullptr);
}

TEST(InstrumentChannel, AllocationWithoutClassMakesTheMidiChannelAndLoadsNoPlugin)
{
    instrumentStartUp();
    // The constructor with a name makes the synth slot at once, before any allocation data is
    // applied. The default constructor makes none, which later tests rely on for their channels
    // without a slot.
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    ASSERT_NE(channel->getSynthSlot(), nullptr);
    EXPECT_EQ(channel->getKind(), PMixerChannel::kInstrument);
    EXPECT_TRUE(channel->getID() == "Instrument");
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData);
    // The data names no plug-in class. Allocation then still makes the MIDI channel, and the slot
    // stays without a device.
    channel->applyAllocData(data.get(), false);
    ASSERT_NE(channel->getMidiChannel(), nullptr);
    EXPECT_EQ(channel->getSynthSlot()->getPluginDevice(), nullptr);
    // Through the registry too.
    Held<QebInstrumentChannel> other(new QebInstrumentChannel(u"", nullptr, nullptr));
    // The same data object has already served the first channel, so applying it must leave it
    // usable.
    other->applyAllocData(data.get(), true);
    ASSERT_NE(other->getMidiChannel(), nullptr);
    // The class matters and not just that a channel exists: an ordinary PMidiChannel here would
    // bring back volume, pan, mute and solo beside the audio channel's own.
    EXPECT_TRUE(other->getMidiChannel()->getMidiNode()->isA("QebInstrumentMidiChannel"));
    // The channel's monitor is its MIDI channel's; its pan the panner's.
    EXPECT_EQ(other->getValueByTag(4001), other->getMidiChannel()->getMidiNode()->getParameterByTag(4001));
    // Its output device is its MIDI channel's, which is not connected.
    EXPECT_EQ(other->getOutputDevice(3), nullptr);
    // Data of another kind makes no MIDI channel.
    Held<QebInstrumentChannel> third(new QebInstrumentChannel(u"", nullptr, nullptr));
    // A bare CmObject has none of the allocation data's members. The type has to be checked before
    // the object is used, and a mismatch leaves the channel as it was.
    Held<CmObject> foreign(new CmObject);
    third->applyAllocData(foreign.get(), true);
    EXPECT_EQ(third->getMidiChannel(), nullptr);
}

// Which strip a channel built, told apart by its width: each template of
// the test's skin is as wide as its place in the list.
int32 instrumentStripWidth(CmObject* made)
{
    // Null and objects that are not views both come out as -1, a width that no template of the
    // test's skin has.
    auto* view = dynamic_cast<UView*>(made);
    const int32 width = view ? view->getWidth() : -1;
    // The function takes over the caller's reference, so the result of createView can be passed
    // straight in. The width is read before the release, which may destroy the view.
    if (made) made->release();
    return width;
}

TEST(InstrumentChannel, ViewsShiftedByOneForTheMidiInsertsStrip)
{
    instrumentStartUp();
    // The order of the names fixes the widths: the first gets 10, the second 20 and the ninth,
    // MidiChannelInsertStrip, 90. That last number is written out in a check below, so a name put
    // in front of it changes the expected value.
    const char8* const strips[] = {"QEBChannelInsertStrip",     "QEBChannelMeterStrip",    "QEBChannelEQStrip1",
                                   "QEBChannelEQStrip2",        "QEBChannelPannerStrip",   "QEBChannelSendStrip18",
                                   "QEBChannelMeterStripSmall", "QEBChannelOverviewSmall", "MidiChannelInsertStrip"};
    std::string skin = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><skin><header/><resources/><scheme/><templates>";
    int32 width = 10;
    for (const char8* name : strips)
    {
        // The third number of the size is the width and the height stays 10, so the first template
        // reads "0,0,10,10" and the last "0,0,90,10".
        skin += "<template name=\"" + std::string(name) + "\" size=\"0,0," + std::to_string(width) + ",10\"/>";
        width += 10;
    }
    skin += "</templates></skin>";
    UIWizard wizard;
    wizard.parseText(skin.c_str());
    UIDescription* description = wizard.peekDescription();
    // Everything after this depends on the templates, so a skin that does not parse ends the test
    // here and shows the wizard's own message.
    ASSERT_NE(description, nullptr) << wizard.getLoadMessage().text8();
    UIDescription* before = UIWizard::instance()->peekDescription();
    // The description belongs to the shared wizard, and replacing it may drop the last reference.
    // The extra one keeps it alive until it has been put back at the end of the test.
    if (before) before->retain();
    UIWizard::instance()->setDescription(description);

    // The ids tried are the ends of two ranges of 48: 4227 to 4274 and 4482 to 4529. Instrument id
    // 4227 is compared with synth id 4226, and 4529 with 4528. The ids 4275 and 4481, just
    // outside, are compared with themselves.
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    Held<QEBSynthChannel> synth(new QEBSynthChannel(u"Synth", nullptr));
    // Inside the two ranges the instrument's strip is the synth's of the id
    // before: the MIDI inserts strip took the first id.
    for (int32 id : {4227, 4274, 4482, 4529})
        EXPECT_EQ(instrumentStripWidth(channel->createView(id, 0)), instrumentStripWidth(synth->createView(id - 1, 0)))
            << id;
    // The loop above would also pass if neighbouring ids built the same strip. Here the unshifted
    // id has to give a different width, so the shift really makes a difference at 4227.
    EXPECT_NE(instrumentStripWidth(channel->createView(4227, 0)), instrumentStripWidth(synth->createView(4227, 0)))
        << "the shift shows";
    // Outside them ids pass unchanged; 4226 is the MIDI inserts strip.
    for (int32 id : {4275, 4481})
        EXPECT_EQ(instrumentStripWidth(channel->createView(id, 0)), instrumentStripWidth(synth->createView(id, 0)))
            << id;
    // The ninth template is 9 * 10 = 90 wide, so the number names the MIDI inserts strip. The
    // synth channel is not asked, because this id has another meaning there.
    EXPECT_EQ(instrumentStripWidth(channel->createView(4226, 0)), 90) << "MidiChannelInsertStrip";

    // The former skin goes back before the local wizard, which parsed the test's skin, leaves its
    // scope. If there was none, null is put back. Only then is the reference taken above given up.
    UIWizard::instance()->setDescription(before);
    if (before) before->releaseRef();
}

// A MIDI channel with a property and a value query of its own, which the
// synth channel does not know.
class InstrumentAnsweringMidiChannel : public QebInstrumentMidiChannel
{
public:
    bool hasProperty(const char8* name) override
    {
        // A null name must not reach the std::string constructor, for which it is undefined
        // behaviour. It goes to the base class instead, like any name other than "midiOnly".
        return (name && std::string(name) == "midiOnly") || QebInstrumentMidiChannel::hasProperty(name);
    }
    CmObject* queryValue(const char8* name) override
    {
        // The result is the address of a member, so the test can compare identity. It stays valid
        // only as long as this channel lives.
        return name && std::string(name) == "midiOnly" ? &answer : QebInstrumentMidiChannel::queryValue(name);
    }
    CmObject answer;
};

TEST(InstrumentChannel, SubControllersGoToTheSlotThePluginAndTheMidiChannelAndTheRestToTheSynthChannel)
{
    instrumentStartUp();
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    // Before allocation the name is known but there is no MIDI channel to hand out, so the lookup
    // has to answer null instead of reaching through a null pointer.
    EXPECT_EQ(channel->findObject("midiChannel"), nullptr) << "none before allocation";
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData);
    channel->applyAllocData(data.get(), false);
    ASSERT_NE(channel->getMidiChannel(), nullptr);
    // Pointers are compared, so the lookup must hand out the slot itself and not a wrapper or a
    // copy.
    EXPECT_EQ(channel->findObject("synthSlot"), static_cast<IController*>(channel->getSynthSlot()));
    EXPECT_EQ(channel->findObject("midiChannel"),
              static_cast<IController*>(channel->getMidiChannel()->getMidiNode()));
    EXPECT_EQ(channel->findObject("synthController"), nullptr) << "the slot holds no plug-in";
    // The qualified call bypasses the override, so one and the same object gives both answers. The
    // list mixes single names, a path with a slash and a name nobody knows: none of them may be
    // caught or altered by the instrument channel.
    for (const char8* name : {"inserts", "inserts/slot1", "sends", "panner", "zolcontroller", "nothing"})
        EXPECT_EQ(channel->findObject(name), channel->QEBSynthChannel::findObject(name)) << name;
    EXPECT_EQ(channel->findObject(nullptr), nullptr);

    // A channel of the registry has no slot.
    Held<QebInstrumentChannel> bare(new QebInstrumentChannel);
    // Both names lead through the slot, the second one further to its plug-in. Without a slot the
    // lookup has to stop with null at the first step.
    EXPECT_EQ(bare->findObject("synthSlot"), nullptr);
    EXPECT_EQ(bare->findObject("synthController"), nullptr);
}

TEST(InstrumentChannel, NamedValuesAndPropertiesFallBackOnTheMidiChannel)
{
    instrumentStartUp();
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    EXPECT_TRUE(channel->hasProperty("audioPanner")) << "also before a MIDI channel exists";
    // The same name is asked again after the MIDI channel is set. The change from false to true
    // shows that the answer comes from there and is not built into the instrument channel.
    EXPECT_FALSE(channel->hasProperty("midiOnly"));
    EXPECT_EQ(channel->queryValue("midiOnly"), nullptr);
    auto* midi = new InstrumentAnsweringMidiChannel;
    channel->setMidiChannel(midi);
    EXPECT_TRUE(channel->hasProperty("midiOnly"));
    // The address is that of the MIDI channel's own member, so the query passes the object through
    // unchanged.
    EXPECT_EQ(channel->queryValue("midiOnly"), &midi->answer);
    // A name unknown to both channels still gets a plain no, so having a MIDI channel does not
    // turn every question into a yes.
    EXPECT_FALSE(channel->hasProperty("neither"));
    EXPECT_EQ(channel->queryValue("neither"), nullptr);
    EXPECT_FALSE(channel->hasProperty(nullptr));
    // The synth channel's own property stays its own.
    EXPECT_EQ(channel->hasProperty("hasZOLController"), channel->QEBSynthChannel::hasProperty("hasZOLController"));
    // A synth channel does not have "audioPanner". The property is the instrument channel's own
    // addition, which is why it was already there before a MIDI channel was set.
    Held<QEBSynthChannel> synth(new QEBSynthChannel(u"Synth", nullptr));
    EXPECT_FALSE(synth->hasProperty("audioPanner"));
}

TEST(InstrumentChannel, ThePagesListTitlesTheMidiInsertsPage)
{
    instrumentStartUp();
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    Held<QEBSynthChannel> synth(new QEBSynthChannel(u"Synth", nullptr));
    const auto text = [](UValue* list, int32 index)
    {
        // The entry may be null and is then shown as an empty text, since a string cannot be
        // compared through a null pointer.
        const char16* entry = static_cast<UStringListValue*>(list)->getString(index);
        // The text is copied into a std::string because text8 points into a temporary String,
        // which is gone when the statement ends.
        return std::string(Veltraxon::String(entry ? entry : u"").text8());
    };
    Held<UValue> pages(channel->createChoiceList(1));
    Held<UValue> synthPages(synth->createChoiceList(1));
    // The type is asserted before the static_casts below, which check nothing themselves.
    ASSERT_TRUE(pages.get() && pages->isA("UStringListValue"));
    ASSERT_TRUE(synthPages.get() && synthPages->isA("UStringListValue"));
    // The loop reads the indices 0 to 12 and the fixed checks go up to 10, so a list of another
    // length must end the test before that.
    ASSERT_EQ(static_cast<UStringListValue*>(pages.get())->count(), 13);
    EXPECT_EQ(text(pages.get(), 1), "Midi Inserts");
    // Every other page is the synth channel's.
    for (int32 i = 0; i < 13; ++i)
    {
        // Index 1 is the one page that differs. Left in the loop it would be compared with the
        // synth channel's title and fail.
        if (i == 1) continue;
        EXPECT_EQ(text(pages.get(), i), text(synthPages.get(), i)) << i;
    }
    // The loop compares the two lists only with each other and would miss an error common to both.
    // These literal titles tie the list to known texts, among them an empty one at index 10.
    EXPECT_EQ(text(pages.get(), 0), "Empty");
    EXPECT_EQ(text(pages.get(), 8), "Meter");
    EXPECT_EQ(text(pages.get(), 10), "");
    // The widths are not touched; other lists do not exist.
    Held<UValue> widths(channel->createChoiceList(0));
    ASSERT_TRUE(widths.get() && widths->isA("UStringListValue"));
    // The second entry is read next, so the count is asserted first.
    ASSERT_EQ(static_cast<UStringListValue*>(widths.get())->count(), 2);
    EXPECT_EQ(text(widths.get(), 1), "Wide");
    EXPECT_EQ(channel->createChoiceList(2), nullptr);
}

TEST(InstrumentChannelAllocData, ACopyHoldsItsOwnReferenceToTheState)
{
    instrumentStartUp();
    // The references run like this: the new stream has one, the allocation data adds its own, and
    // the test then gives up the first. The clone adds one more and the source's goes with the
    // source. At the check below the copy's reference alone keeps the stream alive.
    auto* state = new FMemoryStream;
    state->writeInt32(42);
    auto* source = new QebInstrumentChannelAllocData(nullptr, nullptr, state);
    state->releaseRef();
    auto* copy = static_cast<QebInstrumentChannelAllocData*>(source->clone());
    source->releaseRef();
    // A clone that took the pointer without a reference would hold a destroyed stream by now. The
    // same pointer also shows that the state is shared and not copied.
    ASSERT_EQ(copy->getState(), state);
    // One int32 was written, so an intact stream has four bytes.
    EXPECT_EQ(static_cast<FMemoryStream*>(copy->getState())->getSize(), 4);
    // A null class pointer in the constructor counts as no plug-in class, and the clone must keep
    // it that way.
    EXPECT_FALSE(copy->hasPluginClass());
    copy->releaseRef();
}

TEST(InstrumentChannel, TheNodeArchiveReadsWhatItWrites)
{
    instrumentStartUp();
    Held<QebInstrumentChannel> written(new QebInstrumentChannel(u"", nullptr, nullptr));
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData);
    written->applyAllocData(data.get(), false);
    auto* midi = dynamic_cast<PMidiChannel*>(written->getMidiChannel()->getMidiNode());
    ASSERT_TRUE(midi);
    // The value is set on one channel only, so the other can have it only from the stream.
    midi->getParameterByTag(PMidiChannel::kMonitorTag)->setValue(1);
    FMemoryStream stream;
    {
        // The inner scope ends the archive before the test writes to the stream directly, so
        // whatever the archive still had to write stands in front of the marker.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(written->writeNodeArchive(archive));
    }
    // The marker follows the channel's block directly. A reader that took too few or too many
    // bytes would leave the stream at another place and find a different number. Its four bytes
    // are equal, so it reads the same in either byte order.
    stream.writeInt32(0x5A5A5A5A);
    stream.rewind();
    Held<QebInstrumentChannel> read(new QebInstrumentChannel(u"", nullptr, nullptr));
    // The receiving channel is allocated before it reads, as the stored monitor state needs a MIDI
    // channel to go to.
    read->applyAllocData(data.get(), false);
    {
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(read->readNodeArchive(archive, 0));
    }
    auto* readMidi = dynamic_cast<PMidiChannel*>(read->getMidiChannel()->getMidiNode());
    ASSERT_TRUE(readMidi);
    EXPECT_EQ(readMidi->getParameterByTag(PMidiChannel::kMonitorTag)->getValue(), 1);
    // The stream stands behind the block.
    int32 after = 0;
    ASSERT_TRUE(stream.readInt32(after));
    EXPECT_EQ(after, 0x5A5A5A5A);
}

TEST(InstrumentChannel, StoredAttributesCarryTheMidiChannelAndTheSlot)
{
    instrumentStartUp();
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData);
    Held<QebInstrumentChannel> written(new QebInstrumentChannel(u"", nullptr, nullptr));
    written->applyAllocData(data.get(), false);
    // The value is set on the MIDI node itself and later read through the other instrument
    // channel's getValueByTag. This covers the storing, the restoring and the way the channel
    // passes the tag on.
    written->getMidiChannel()->getMidiNode()->getParameterByTag(PMidiChannel::kRecordEnableTag)->setValue(1);
    FAttributes stored;
    ASSERT_TRUE(written->storeAttributes(stored));
    int32 hasInstrument = 0;
    EXPECT_TRUE(stored.getInt("hasQEBi", hasInstrument));
    EXPECT_EQ(hasInstrument, 1);
    EXPECT_TRUE(stored.hasAttribute("Midi Channel"));
    EXPECT_TRUE(stored.hasAttribute("Synth Slot"));

    Held<QebInstrumentChannel> read(new QebInstrumentChannel(u"", nullptr, nullptr));
    // As with the node archive, the MIDI channel has to exist before the settings are read into
    // it.
    read->applyAllocData(data.get(), false);
    ASSERT_TRUE(read->readSettings(stored, QEBChannel::kRestoreFull));
    EXPECT_EQ(read->getValueByTag(PMidiChannel::kRecordEnableTag)->getValue(), 1);
    // A channel without slot stores no instrument.
    Held<QebInstrumentChannel> bare(new QebInstrumentChannel);
    // A fresh attribute set is needed, as the first one already holds the names whose absence is
    // checked here. Storing still succeeds without a slot; it just leaves these entries out.
    FAttributes none;
    ASSERT_TRUE(bare->storeAttributes(none));
    EXPECT_FALSE(none.hasAttribute("hasQEBi"));
    EXPECT_FALSE(none.hasAttribute("Midi Channel"));
}

TEST(InstrumentTrackEvent, IsAnInstrumentInAnyCaseAndNoMidiTrackAndIsNeverShared)
{
    instrumentStartUp();
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MInstrumentTrackEvent> event(MInstrumentTrackEvent::create(root.get()));
    ASSERT_TRUE(event.get());
    EXPECT_TRUE(event->isKindOf("INSTRUMENT"));
    EXPECT_TRUE(event->isKindOf("instrument"));
    EXPECT_FALSE(event->isKindOf("midi"));
    // Mode 2 is the refused one. Modes 0 and 1 give copies, as the test of duplicates below shows,
    // so callers must be ready for null here.
    EXPECT_EQ(event->duplicate(2), nullptr);
    // The factory method refuses a null parent. The constructors accept one, and tests that need a
    // track outside a project therefore use those.
    EXPECT_EQ(MInstrumentTrackEvent::create(nullptr), nullptr);
    // This is a reference into the track, so it is valid only while the event is held.
    const PConnectionInfo& connection = event->getInstrumentTrack()->getConnectionInfo();
    EXPECT_EQ(connection.channelID, 8);
    EXPECT_TRUE(connection.deviceName == "QEB Multitrack");
}

TEST(InstrumentTrackEvent, AnswersIMidiTrackWithItsMidiChannel)
{
    instrumentStartUp();
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MInstrumentTrackEvent> event(MInstrumentTrackEvent::create(root.get()));
    ASSERT_TRUE(event.get());
    void* obj = nullptr;
    // The answer arrives as a void pointer and is valid only if the result is kResultOk. The cast
    // below must name exactly the interface that was asked for, since the pointer carries no type.
    ASSERT_EQ(event->getTrackInterface()->queryInterface(Veltraxon::IMidiTrack::iid, &obj), Veltraxon::kResultOk);
    auto* midi = static_cast<Veltraxon::IMidiTrack*>(obj);
    EXPECT_TRUE(midi->setMidiChannel(3));
    EXPECT_EQ(event->getInstrumentTrack()->getMidiChannel(), 3);
    // The channel set through the interface is read back from the track and from the interface, so
    // both must work on one value and not keep a copy each.
    EXPECT_EQ(midi->getMidiChannel(), 3);
    // A successful queryInterface hands over a reference, which the caller has to release.
    midi->release();
}

TEST(InstrumentTrackEvent, AFlagOnTheMidiChannelOrTheInstrumentChannelMarksTheChannel)
{
    instrumentStartUp();
    // The event is built directly because create refuses a null parent. Without activation the
    // track has no channels, so the first question must be answered without any.
    Held<MInstrumentTrackEvent> event(
        new MInstrumentTrackEvent(nullptr, MInstrumentTrack::makeConnection(), u"Instrument Track"));
    EXPECT_FALSE(event->hasFlaggedChannel()) << "no channel yet";
    MInstrumentTrack* track = event->getInstrumentTrack();
    ASSERT_TRUE(track->activate());
    PMidiChannel* midi = track->getMidiChannelObject();
    QebInstrumentChannel* channel = track->getInstrumentChannel();
    ASSERT_TRUE(midi && channel);
    EXPECT_FALSE(event->hasFlaggedChannel());
    midi->setNodeFlags(midi->getNodeFlags() | 0x40);
    EXPECT_TRUE(event->hasFlaggedChannel());
    // The MIDI channel's flag is cleared before the instrument channel's is set. Otherwise the
    // next true could still come from the first channel.
    midi->setNodeFlags(midi->getNodeFlags() & ~0x40u);
    channel->setNodeFlags(channel->getNodeFlags() | 0x40);
    EXPECT_TRUE(event->hasFlaggedChannel());
    // Bit 0x20 goes in before 0x40 comes out, so the channel has a flag set at the check, only not
    // the one that counts.
    channel->setNodeFlags(channel->getNodeFlags() | 0x20);
    channel->setNodeFlags(channel->getNodeFlags() & ~0x40u);
    EXPECT_FALSE(event->hasFlaggedChannel()) << "another flag does not count";
    track->deactivate();

    // A MIDI track asks its own channel only.
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> plain(MMidiTrackEvent::create(root.get()));
    // The MIDI track has its channel as soon as it is created, with no call to activate, unlike
    // the instrument track above.
    PMidiChannel* plainChannel = plain->getMidiTrack()->getMidiChannelObject();
    ASSERT_NE(plainChannel, nullptr);
    EXPECT_FALSE(plain->hasFlaggedChannel());
    plainChannel->setNodeFlags(plainChannel->getNodeFlags() | 0x40);
    EXPECT_TRUE(plain->hasFlaggedChannel());
}

TEST(InstrumentTrackEvent, ADuplicateGetsTheChannelStateOfTheSource)
{
    instrumentStartUp();
    Held<MInstrumentTrackEvent> event(
        new MInstrumentTrackEvent(nullptr, MInstrumentTrack::makeConnection(), u"Instrument Track"));
    MInstrumentTrack* track = event->getInstrumentTrack();
    ASSERT_TRUE(track->activate());
    // The value is set through the instrument channel, while bank and patch are kept by the track
    // itself. A duplicate therefore has to take its state from two places.
    track->getInstrumentChannel()->getValueByTag(PMidiChannel::kRecordEnableTag)->setValue(1);
    track->setStoredPatch(2, 7);

    // The copy has no channel of its own yet. The captured state waits in its device attributes
    // until activation makes a channel to apply it to.
    Held<MEvent> copy(event->duplicate(1));
    ASSERT_TRUE(copy.get() && copy->isA("MInstrumentTrackEvent"));
    MInstrumentTrack* made = static_cast<MInstrumentTrackEvent*>(copy.get())->getInstrumentTrack();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->getDeviceAttributes(), nullptr) << "kept until the copy has a channel";
    EXPECT_EQ(made->getPatch(), 7);
    ASSERT_TRUE(made->activate());
    ASSERT_NE(made->getInstrumentChannel(), nullptr);
    // The copy must get a channel of its own. With a shared one the following check would pass
    // without any state having been carried over.
    EXPECT_NE(made->getInstrumentChannel(), track->getInstrumentChannel());
    EXPECT_EQ(made->getInstrumentChannel()->getValueByTag(PMidiChannel::kRecordEnableTag)->getValue(), 1);
    // Once applied, the attributes are dropped. If they stayed, there would be an old state beside
    // the live channel.
    EXPECT_EQ(made->getDeviceAttributes(), nullptr);
    // A whole copy (mode 0) gets them as well.
    Held<MEvent> whole(event->duplicate(0));
    ASSERT_TRUE(whole.get() && whole->isA("MInstrumentTrackEvent"));
    MInstrumentTrack* wholeTrack = static_cast<MInstrumentTrackEvent*>(whole.get())->getInstrumentTrack();
    ASSERT_NE(wholeTrack, nullptr);
    ASSERT_TRUE(wholeTrack->activate());
    ASSERT_NE(wholeTrack->getInstrumentChannel(), nullptr);
    EXPECT_EQ(wholeTrack->getInstrumentChannel()->getValueByTag(PMidiChannel::kRecordEnableTag)->getValue(), 1);
    wholeTrack->deactivate();

    // The capture is a copy: changing the source later leaves the copy alone.
    track->getInstrumentChannel()->getValueByTag(PMidiChannel::kRecordEnableTag)->setValue(0);
    EXPECT_EQ(made->getInstrumentChannel()->getValueByTag(PMidiChannel::kRecordEnableTag)->getValue(), 1);
    made->deactivate();

    // A track without channel hands on the attributes it keeps.
    Held<MInstrumentTrack> idle(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    // This track was never activated and nothing was restored into it, so it has neither a channel
    // nor kept attributes, and null is the result.
    EXPECT_EQ(idle->captureDuplicateAttributes(), nullptr);
    track->deactivate();
}

TEST(InstrumentTrack, ARestoreWithoutBankKeepsTheBank)
{
    instrumentStartUp();
    Held<MInstrumentTrack> track(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    // Bank 3 and patch 7 are set first, and the attributes then hold only patch 9. The result has
    // to be bank 3 with patch 9: a missing entry leaves the value alone and does not reset it.
    track->setStoredPatch(3, 7);
    FAttributes stored;
    stored.setInt("Patch", 9);
    EXPECT_TRUE(track->restoreAttributes(stored));
    EXPECT_EQ(track->getBank(), 3);
    EXPECT_EQ(track->getPatch(), 9);
    FAttributes out;
    // The track was never activated. Storing works all the same and writes the input device, but
    // no "Midi Channel", as there is none to describe.
    track->storeAttributes(out);
    int32 bank = 0;
    EXPECT_TRUE(out.getInt("Bank", bank));
    EXPECT_EQ(bank, 3);
    EXPECT_FALSE(out.hasAttribute("Midi Channel"));
    EXPECT_TRUE(out.hasAttribute("Input Device ID"));
}

TEST(InstrumentTrack, TheBinaryFormReadsWhatItWritesAndMakesThePorts)
{
    instrumentStartUp();
    Held<MInstrumentTrack> written(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    // This is a copy of the connection. Changing it does nothing to the track until the whole of
    // it is handed back with setInputConnection.
    PConnectionInfo input = written->getInputConnection();
    input.type = PConnectionInfo::kPort;
    input.deviceName.assign("Keys");
    input.portName.assign("Port 2");
    input.channelID = 3;
    written->setInputConnection(input);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(written.get()));
    }
    stream.rewind();
    FNewArchive reading(&stream, false);
    // The reader asks for the base class MTrack, and the stream has to bring back the derived one.
    // The static_cast below relies on the isA check.
    Held<CmObject> object(reading.readObject("MTrack"));
    ASSERT_TRUE(object.get() && object->isA("MInstrumentTrack"));
    auto* read = static_cast<MInstrumentTrack*>(object.get());
    EXPECT_TRUE(read->getInputConnection().deviceName == "Keys");
    EXPECT_TRUE(read->getInputConnection().portName == "Port 2");
    EXPECT_EQ(read->getInputConnection().channelID, 3);
    // The ports are not stored as such but must exist right after reading, before any activation.
    EXPECT_NE(read->getInputPort(), nullptr);
    EXPECT_NE(read->getMidiOutput(), nullptr);

    // A damaged name length is refused, not read.
    std::vector<uint8> bytes = MidiPartTesting::bytesOf(stream);
    const std::vector<uint8> keys = {'K', 'e', 'y', 's'};
    auto at = std::search(bytes.begin(), bytes.end(), keys.begin(), keys.end());
    // The byte before the name is about to be overwritten, so the name must be found and have at
    // least four bytes in front of it. Otherwise the write would land outside the vector.
    ASSERT_TRUE(at != bytes.end() && at - bytes.begin() >= 4);
    // The length in front of the name.
    at[-1] = 0x7F;
    FMemoryStream damaged;
    MidiPartTesting::fill(damaged, bytes);
    FNewArchive again(&damaged, false);
    // Reading may give null or an object that is only partly filled. Both count as refused,
    // provided the archive reports an error in the second case, and such an object still has to be
    // released.
    CmObject* broken = again.readObject("MTrack");
    EXPECT_TRUE(!broken || again.getError() != 0);
    if (broken) broken->releaseRef();
}

TEST(InstrumentTrack, InAProjectTheMixerMakesTheChannelFromTheAllocationData)
{
    instrumentStartUp();
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* mixer = new QEBMixerDevice;
    // The mixer is a global instance, so the test puts in one of its own with no channels yet.
    // That makes the exact channel counts below possible.
    QEBMixerDevice::setInstance(mixer);
    {
        // The inner scope lets the track and the project root go before the mixer is exchanged and
        // released, since the track's channel belongs to that mixer.
        Held<PartTestRoot> root(new PartTestRoot);
        Held<MInstrumentTrack> track(new MInstrumentTrack(root.get(), MInstrumentTrack::makeConnection()));
        ASSERT_TRUE(track->activate());
        QebInstrumentChannel* channel = track->getInstrumentChannel();
        ASSERT_NE(channel, nullptr);
        // The channel has to be the one the mixer lists, and there must be exactly one. A track
        // that made a channel by itself would leave the mixer's count at zero.
        EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kInstrument), 1);
        EXPECT_EQ(mixer->channelOfKind(PMixerChannel::kInstrument, 0), channel);
        // Through the registry, bound to the track.
        ASSERT_NE(track->getMidiChannelObject(), nullptr);
        EXPECT_TRUE(track->getMidiChannelObject()->isA("QebInstrumentMidiChannel"));
        EXPECT_EQ(channel->getMidiChannel()->getOwnerTrackObject(), track.get());
        EXPECT_EQ(track->getConnectionInfo().getObject(), nullptr);
        // Activated again, the track keeps its channel.
        track->deactivate();
        // Deactivating does not give up the channel. The second activation must find the same one,
        // so the count stays at 1 and does not become 2.
        ASSERT_TRUE(track->activate());
        EXPECT_EQ(track->getInstrumentChannel(), channel);
        EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kInstrument), 1);
        track->deactivate();
    }
    QEBMixerDevice::setInstance(before);
    // The order matters: deferred notifications for this mixer are worked off while it still
    // exists, and only then is it released. The other way round they would concern a destroyed
    // object.
    FDependencies::instance()->flushDeferred(mixer);
    mixer->releaseRef();
}

// A track taken out of the project and put back (its addition undone and
// redone) keeps its instrument channel: activated again it allocates no
// channel, and it stores as before, its channel included, into a project
// file. State restored while it was out goes to the kept channel.
TEST(InstrumentTrack, PutBackIntoAProjectItKeepsItsChannelAndStoresIt)
{
    instrumentStartUp();
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    {
        Held<PartTestRoot> root(new PartTestRoot);
        Held<MInstrumentTrack> track(new MInstrumentTrack(root.get(), MInstrumentTrack::makeConnection()));
        ASSERT_TRUE(track->activate());
        QebInstrumentChannel* channel = track->getInstrumentChannel();
        ASSERT_NE(channel, nullptr);
        FAttributes first;
        ASSERT_TRUE(track->storeAttributes(first));
        ASSERT_TRUE(first.hasAttribute("DeviceAttributes"));

        const auto storesAsBefore = [&](const char* step)
        {
            // The lambda runs after two different steps, and the trace adds the step's name to
            // each failure reported from here.
            SCOPED_TRACE(step);
            EXPECT_EQ(track->getInstrumentChannel(), channel);
            EXPECT_EQ(mixer->countChannelsOfKind(PMixerChannel::kInstrument), 1);
            EXPECT_EQ(track->getConnectionInfo().getObject(), nullptr) << "allocation data beside the channel";
            EXPECT_EQ(track->getDeviceAttributes(), nullptr) << "state set aside beside the channel";
            FAttributes stored;
            // A failed assertion leaves only this lambda, not the whole test, so the steps after
            // it still run.
            ASSERT_TRUE(track->storeAttributes(stored));
            EXPECT_TRUE(stored.hasAttribute("DeviceAttributes")) << "the instrument channel is not stored";
            EXPECT_FALSE(stored.hasAttribute("AllocData"));
            // As a save writes it.
            FMemoryStream stream;
            // Attributes in memory can hold things that an XML file cannot. Writing the track
            // through the archive finds these, which the checks of single names would not.
            FXmlArchive writer(&stream, true);
            ASSERT_TRUE(writer.addRoot("Track", track.get()));
            EXPECT_TRUE(writer.write("InstrumentTest")) << "the project file cannot hold the track";
        };

        track->deactivate();
        ASSERT_TRUE(track->activate());
        storesAsBefore("removed and put back");

        track->deactivate();
        // The track is out of the project but keeps its channel, so the restored state has to go
        // into that channel at once. Set aside as device attributes it would be left over beside
        // the channel, which the lambda checks.
        ASSERT_TRUE(track->restoreAttributes(first));
        ASSERT_TRUE(track->activate());
        storesAsBefore("restored while out");
        track->deactivate();
    }
    QEBMixerDevice::setInstance(before);
    FDependencies::instance()->flushDeferred(mixer);
    mixer->releaseRef();
}

// The mixer orders its strips by the channels' numbers, which the project's
// track list gives out: an instrument track's number reaches its audio
// channel, whether it was given before the channel existed or after.
TEST(InstrumentTrack, ItsNumberOrdersItsInstrumentChannelAmongTheMixersChannels)
{
    instrumentStartUp();
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    {
        Held<PartTestRoot> root(new PartTestRoot);
        QEBChannel* audio = mixer->createChannel(nullptr, PMixerChannel::kDisk);
        ASSERT_NE(audio, nullptr);
        audio->setOrder(1);
        Held<MInstrumentTrack> track(new MInstrumentTrack(root.get(), MInstrumentTrack::makeConnection()));
        // The number is given while there is no instrument channel yet. The track has to remember
        // it and pass it on when activation makes the channel.
        track->setTrackNumber(2);
        ASSERT_TRUE(track->activate());
        QebInstrumentChannel* instrument = track->getInstrumentChannel();
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->getOrder(), 2);
        EXPECT_EQ(track->getTrackNumber(), 2);
        // Changing a number only marks the order as dirty, and the positions are settled by the
        // sort. It is called here under the same condition the mixer reports.
        if (mixer->isOrderDirty()) mixer->sortChannels();
        ASSERT_EQ(mixer->countChannels(), 2);
        EXPECT_EQ(mixer->getChannel(0), audio);
        EXPECT_EQ(mixer->getChannel(1), instrument);

        // Moved in front of the audio track.
        audio->setOrder(2);
        // For a moment both channels have the number 2. With this call the track becomes 1 and its
        // channel follows at once, so after the sort the instrument stands first and the audio
        // channel second.
        track->setTrackNumber(1);
        EXPECT_EQ(instrument->getOrder(), 1);
        EXPECT_TRUE(mixer->isOrderDirty());
        mixer->sortChannels();
        EXPECT_EQ(mixer->getChannel(0), instrument);
        EXPECT_EQ(mixer->getChannel(1), audio);
        track->deactivate();
    }
    QEBMixerDevice::setInstance(before);
    FDependencies::instance()->flushDeferred(mixer);
    mixer->releaseRef();
}

TEST(InstrumentTrack, OutsideAProjectItMakesItsChannelAndWithAnEmptySlotHasNoInstrumentInput)
{
    instrumentStartUp();
    Held<MInstrumentTrack> track(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    EXPECT_EQ(track->getMidiChannelObject(), nullptr);
    EXPECT_TRUE(track->activate());
    ASSERT_NE(track->getInstrumentChannel(), nullptr);
    ASSERT_NE(track->getMidiChannelObject(), nullptr);
    EXPECT_TRUE(track->getMidiChannelObject()->isA("QebInstrumentMidiChannel"));
    // With no plug-in in the slot there is no MIDI input to play into, and null is the regular
    // answer even though the track is active and has its MIDI channel.
    EXPECT_EQ(track->getInstrumentInput(), nullptr);
    EXPECT_EQ(track->getConnectionInfo().getObject(), nullptr);
    EXPECT_TRUE(track->deactivate());
}

// The track's instrument plug-in: the test synth, with one MIDI input.
class InstrumentTrackPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instrumentStartUp();
        // A file system is made only if the process has none, and ownSystem records that. TearDown
        // can then release exactly what this fixture made and leave another's alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        // The test plug-in is installed only after the start-up and once a file system exists. The
        // optional makes this possible, since a plain member would be constructed before SetUp
        // runs.
        synth.emplace("QvSynthTwo");
    }
    void TearDown() override
    {
        // Taken down in the reverse order: the installed plug-in goes first, while the file system
        // is still there.
        synth.reset();
        if (ownSystem) ownSystem->releaseRef();
    }

    FNFileSystem* ownSystem = nullptr;
    std::optional<plugintesting::InstalledPlugin> synth;
};

TEST_F(InstrumentTrackPluginTest, TheAllocatedPluginsMidiInputTakesTheTracksOutput)
{
    const Veltraxon::FUID classId = synth->component();
    PConnectionInfo connection = MInstrumentTrack::makeConnection();
    Held<MInstrumentTrack> track(new MInstrumentTrack(nullptr, connection));
    // The allocation data needs a pointer to its track, so the track is built first and the data
    // is attached afterwards. That takes a changed copy of the connection, handed back before
    // activation, because activation is what reads it.
    PConnectionInfo withData = track->getConnectionInfo();
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData(track.get(), &classId, nullptr));
    withData.setObject(data.get());
    track->setConnectionInfo(withData);
    ASSERT_TRUE(track->activate());
    QebInstrumentChannel* channel = track->getInstrumentChannel();
    ASSERT_NE(channel, nullptr);
    // The slot's device is asserted first: without the plug-in there could be no input, and the
    // checks below would not tell why.
    ASSERT_NE(channel->getSynthSlot()->getPluginDevice(), nullptr);
    PPort* input = track->getInstrumentInput();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(track->getOutputPort(), nullptr);
    EXPECT_TRUE(track->getOutputPort()->isConnectedTo(input));
    // The channel took the plug-in's name.
    EXPECT_FALSE(channel->getTitleString().isEmpty());

    // The slot loses its plug-in: the track's output goes nowhere.
    channel->getSynthSlot()->setDevice(nullptr, true);
    // The test sends the slot's change message itself after taking the device out. The checks
    // below describe the state after that message, when the track has let go of the input.
    channel->getSynthSlot()->changed(ASlot::kPluginSet);
    EXPECT_EQ(track->getInstrumentInput(), nullptr);
    EXPECT_FALSE(track->getOutputPort()->isConnectedTo(input));
    track->deactivate();
}

// Saved with a project and read back, the track gets its instrument again
// (the same plug-in with its state) and plays into it: its output reaches
// the reopened plug-in's MIDI input, and a note it sends arrives there.
TEST_F(InstrumentTrackPluginTest, AReopenedTrackPlaysIntoItsRestoredInstrument)
{
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    {
        Held<PartTestRoot> root(new PartTestRoot);
        const Veltraxon::FUID classId = synth->component();
        // The attributes live outside the next scope, so the first track is gone before the second
        // one is opened from them, as after closing a project.
        FAttributes stored;
        {
            Held<MInstrumentTrack> track(new MInstrumentTrack(root.get(), MInstrumentTrack::makeConnection()));
            PConnectionInfo withData = track->getConnectionInfo();
            Held<QebInstrumentChannelAllocData> data(
                new QebInstrumentChannelAllocData(track.get(), &classId, nullptr));
            withData.setObject(data.get());
            track->setConnectionInfo(withData);
            ASSERT_TRUE(track->activate());
            ASSERT_NE(track->getInstrumentInput(), nullptr);
            // Stored while the track is still active and its plug-in loaded, so that the
            // instrument is part of what is stored.
            ASSERT_TRUE(track->storeAttributes(stored));
            track->deactivate();
        }
        ASSERT_TRUE(stored.hasAttribute("DeviceAttributes"));

        // The new track gets no allocation data. Which plug-in to load can come only from the
        // stored attributes.
        Held<MInstrumentTrack> reopened(new MInstrumentTrack(root.get(), MInstrumentTrack::makeConnection()));
        // Restored before activation: there is no channel at this point, so the state has to wait
        // in the track until activate makes one.
        ASSERT_TRUE(reopened->restoreAttributes(stored));
        ASSERT_TRUE(reopened->activate());
        QebInstrumentChannel* channel = reopened->getInstrumentChannel();
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->getSynthSlot()->getPluginDevice(), nullptr) << "the instrument did not come back";
        PPort* input = reopened->getInstrumentInput();
        ASSERT_NE(input, nullptr);
        ASSERT_NE(reopened->getOutputPort(), nullptr);
        EXPECT_TRUE(reopened->getOutputPort()->isConnectedTo(input)) << "the track plays into nothing";
        EXPECT_EQ(channel->getMidiChannel()->getOwnerTrackObject(), reopened.get());
        // What the track plays reaches the instrument when its slice comes:
        // the restored MIDI channel has its Track FX, which counts in ticks.
        PMidiChannel* midi = reopened->getMidiChannelObject();
        ASSERT_NE(midi, nullptr);
        EXPECT_NE(midi->getTrackParaEffect(), nullptr);
        auto* synthInput = dynamic_cast<QebMidiInput*>(input);
        ASSERT_NE(synthInput, nullptr);
        // The slices are counted in ticks while the test thinks in seconds. Without a global
        // transport the fallback turns 0.5 s into 480 ticks, 1.0 s into 960 and 2.0 s into 1920.
        const auto ticksOf = [](double seconds)
        {
            TGTransport* transport = TGTransport::getGlobal();
            return transport ? transport->secondsToPpq(seconds) : seconds * 480.0 / 0.5;
        };
        // The checks below compare with this count, so events already waiting at the input do not
        // disturb them.
        const int32 pendingBefore = synthInput->pendingCount();
        auto* note = new PMidiEvent(0x90, 60, 100);
        // The note at 1.0 s lies outside the first slice, 0 to 0.5 s, and inside the second, 0.5
        // to 2.0 s.
        note->setTime(1.0);
        note->setLength(0.5);
        note->setFlags(PEvent::kRunningTime); // transport seconds, as the track stamps them
        note->setSource(static_cast<MTrack*>(reopened.get()));
        reopened->getMidiOutput()->sendEvent(note);
        // The test gives up its reference right after sending. The note is played only later, so
        // the chain must hold one of its own in the meantime.
        note->releaseRef();
        // As the player plays a slice: the chain plays it, then delivers.
        const auto playSlice = [&](double from, double to)
        {
            PMidiSliceRecord slice;
            slice.start = ticksOf(from);
            slice.end = slice.bound = ticksOf(to);
            // Playing the slice puts its events into the effect chain, and the next call delivers
            // what is due up to the slice's end. Waiting for posted events then makes sure that
            // the count read afterwards is final.
            midi->playSlice(slice);
            midi->deliverEffectOutputPpq(slice.end);
            ASSERT_TRUE(PMidiOutput::waitForPosted());
        };
        // The empty slice comes first. Without it, a chain that passed the note on at once,
        // whatever its time, would satisfy the second check as well.
        playSlice(0.0, 0.5);
        EXPECT_EQ(synthInput->pendingCount(), pendingBefore) << "the note left before its slice";
        playSlice(0.5, 2.0);
        EXPECT_GT(synthInput->pendingCount(), pendingBefore) << "the note never reached the instrument";
        reopened->deactivate();
    }
    QEBMixerDevice::setInstance(before);
    FDependencies::instance()->flushDeferred(mixer);
    mixer->releaseRef();
}

TEST(InstrumentTrackPresets, TheExternalEffectNameDescribesAPresetWithoutPluginName)
{
    instrumentStartUp();
    MInstrumentTrackTemplateFileHandler::registerHandler();
    EXPECT_NE(MTrackTemplatesManager::instance().findHandler("TrackPreset|Instrument"), nullptr);
    const WzMedia::AttributeDeclaration* flag =
        WzMedia::AttributeDeclarations::instance().find("TrackTemplateHasQEBi");
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->visible);
    EXPECT_EQ(flag->kind, WzMedia::AttributeDeclaration::kYesNo);
    WzMedia::PAttributes media;
    FAttributes preset;
    preset.setString("Synth Slot|External Effect Name", "Outboard Piano");
    preset.setInt("hasQEBi", 1);
    MInstrumentTrackTemplateFileHandler::instance()->extractAttributes(nullptr, preset, media);
    // The preset holds only the name of an external effect and no plug-in name, yet both
    // attributes must come out of it.
    for (const char* key : {"PlugInName", "MusicalMidiInstrument"})
    {
        Variant value;
        // The result 0 means that the attribute was found. It is asserted so that the flags are
        // not asked for a missing attribute.
        ASSERT_EQ(media.getAttribute(key, value), 0) << key;
        uint32 kind = 0;
        media.getAttributeFlags(key, kind);
        EXPECT_EQ(kind, 10u) << key;
    }
    EXPECT_TRUE(media.hasAttribute("TrackTemplateHasQEBi"));
    WzMedia::PAttributes none;
    FAttributes bare;
    // An empty preset must not produce a plug-in name. The attribute stays absent instead of being
    // written as an empty text.
    MInstrumentTrackTemplateFileHandler::instance()->extractAttributes(nullptr, bare, none);
    EXPECT_FALSE(none.hasAttribute("PlugInName"));
}

TEST(InstrumentChannelController, FindsTheInstrumentChannelOfAnInstrumentTrackAndNoneForAMidiTrack)
{
    instrumentStartUp();
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MMidiTrackEvent> midi(MMidiTrackEvent::create(root.get()));
    // A MIDI track is a valid track without an instrument, and a null track is no track at all.
    // Both are answered with null, so callers need not check beforehand.
    EXPECT_EQ(PQEBiChannelController::instrumentOfTrack(midi.get()), nullptr);
    EXPECT_FALSE(PQEBiChannelController::trackHasInstrument(midi.get()));
    EXPECT_EQ(PQEBiChannelController::instrumentOfTrack(nullptr), nullptr);

    // Here the track itself is passed, while the calls above pass a track event. The lookup has to
    // accept both kinds of object.
    Held<MInstrumentTrack> track(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    EXPECT_EQ(PQEBiChannelController::instrumentOfTrack(track.get()), nullptr);
    ASSERT_TRUE(track->activate());
    // The slot is empty: the channel stands for the instrument.
    EXPECT_EQ(PQEBiChannelController::instrumentOfTrack(track.get()), track->getInstrumentChannel());

    track->deactivate();
}

TEST(InstrumentTrackServices, TheStartUpRegistersTheFactoryAndTrackClassForInstrumentTracksOnly)
{
    instrumentStartUp();
    FComponentRegistry* registry = FComponentRegistry::instance();
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MInstrumentTrackEvent> event(MInstrumentTrackEvent::create(root.get()));
    Held<MMidiTrackEvent> midi(MMidiTrackEvent::create(root.get()));

    // The first argument is the object the component is made for. The factory checks it, as the
    // same category and name are refused for a MIDI track event below.
    Held<CmObject> factory(registry->createComponent(static_cast<CmObject*>(event.get()), "EditUnit Factory",
                                                     "MInstrumentTrackEvent"));
    ASSERT_TRUE(factory.get() && factory->isA("MInstrumentEditUnitFactory"));
    EXPECT_EQ(static_cast<MInstrumentEditUnitFactory*>(factory.get())->getEvent(), event.get());
    EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(midi.get()), "EditUnit Factory",
                                        "MInstrumentTrackEvent"),
              nullptr);
    EXPECT_TRUE(MInstrumentEditUnitFactory::editsAsMidiTrack(event.get()));
    EXPECT_TRUE(MInstrumentEditUnitFactory::editsAsMidiTrack(midi.get()));
    EXPECT_FALSE(MInstrumentEditUnitFactory::editsAsMidiTrack(nullptr));

    // No skin in tests: the inspector has no view to show, for any event.
    EXPECT_NE(registry->findDescription("Inspector View", "MInstrumentTrackEvent"), nullptr);
    EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(event.get()), "Inspector View",
                                        "MInstrumentTrackEvent"),
              nullptr);

    // For "Track Class" the object passed is the parent of the new track and not a track itself.
    // The project root is accepted, and a MIDI track event gives null.
    Held<CmObject> made(registry->createComponent(static_cast<CmObject*>(root.get()), "Track Class", "Instrument"));
    ASSERT_TRUE(made.get() && made->isA("MInstrumentTrackEvent"));
    EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(midi.get()), "Track Class", "Instrument"), nullptr);
}

TEST(InstrumentTrackPresets, TheMidiSideMakesAndResetsInstrumentTracksForPresets)
{
    instrumentStartUp();
    // What the preset helper reaches through the seam the start-up installs.
    const QebPresetConverterHelper::InstrumentTracks* side = QebPresetConverterHelper::getInstrumentTracks();
    ASSERT_NE(side, nullptr);
    // The test installs no plug-in with this class id. Activation further down must still give the
    // track a channel, so a preset whose plug-in is absent keeps a usable track.
    const Veltraxon::FUID synthClass(1, 2, 3, 4);
    // The data starts with a null owner track, since the track does not exist yet. The create call
    // fills it in, which is checked right after.
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData(nullptr, &synthClass, nullptr));
    Held<CmObject> made(side->create(data.get(), u"Instrument Track"));
    ASSERT_TRUE(made.get() && made->isA("MInstrumentTrackEvent"));
    auto* event = static_cast<MInstrumentTrackEvent*>(made.get());
    MInstrumentTrack* track = event->getInstrumentTrack();
    // The channel made for the connection will know its track and plug-in.
    EXPECT_EQ(data->getOwnerTrack(), track);
    EXPECT_EQ(track->getConnectionInfo().getObject(), data.get());
    // The connection still carries only the allocation data. Until the track is activated there is
    // no channel, and asking for it gives null.
    EXPECT_EQ(side->channelOf(made.get()), nullptr);
    ASSERT_TRUE(track->activate());
    EXPECT_EQ(side->channelOf(made.get()), track->getInstrumentChannel());
    EXPECT_FALSE(side->isLocked(made.get()));
    // This is the same bit 0x40 that marks a channel in hasFlaggedChannel. It is added to the
    // flags already set, and the preset side reports the track as locked because of it.
    track->getInstrumentChannel()->setNodeFlags(track->getInstrumentChannel()->getNodeFlags() | 0x40);
    EXPECT_TRUE(side->isLocked(made.get()));
    // A reset gives the track a new instrument track's patch.
    track->setStoredPatch(2, 5);
    // Bank 2 and patch 5 become -1 and -1. The values differ from the reset state beforehand, so a
    // reset that did nothing would be noticed.
    side->reset(made.get());
    EXPECT_EQ(track->getBank(), -1);
    EXPECT_EQ(track->getPatch(), -1);
    side->setName(made.get(), u"Grand");
    EXPECT_EQ(std::string(Veltraxon::String(event->getName()).text8()), "Grand");
    Held<MMidiTrackEvent> midi(MMidiTrackEvent::create(nullptr));
    EXPECT_EQ(side->channelOf(nullptr), nullptr);
    track->deactivate();
}

} // namespace
