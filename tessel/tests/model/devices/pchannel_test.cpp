// Channels, channel views and channel strips.

#include "model/devices/channels/pchannel.h"
#include "model/devices/channels/pchannelstrip.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "devicetesting.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "model/devices/studio/pstudio.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;

namespace
{

// A channel whose view is a panel of a given size holding a label, or none.
class ViewChannel : public PChannel
{
public:
    ViewChannel(const char8* name, URect frame) : PChannel(name, nullptr, nullptr), frame(frame) {}
    CmObject* createView(int32 kind, int32 /*flags*/) override
    {
        kinds.push_back(kind);
        if (frame.getWidth() == 0) return nullptr;
        auto* view = new UView(frame);
        label = new ULabel(URect{0, 0, 20, 10}, nullptr);
        view->addView(label);
        return view;
    }
    bool hasProperty(const char8* name) override { return std::string(name) == "Own"; }
    CmObject* queryValue(const char8* name) override
    {
        return std::string(name) == "own" ? &answer : nullptr;
    }
    CmObject* getNotificationTarget() override { return target; }

    URect frame;
    std::vector<int32> kinds;
    ULabel* label = nullptr;
    CmObject answer;
    CmObject* target = nullptr;
};

// A controller answering for what the channel does not.
class TargetNode : public PDeviceNode
{
public:
    TargetNode() : PDeviceNode("Target", nullptr) {}
    bool hasProperty(const char8* name) override { return std::string(name) == "FromTarget"; }
    CmObject* queryValue(const char8* name) override
    {
        return std::string(name) == "target" ? &answer : nullptr;
    }
    CmObject answer;
};

// Stands for the transport device: a device of that class with a record switch.
class TransportStandIn : public PDevice
{
public:
    TransportStandIn() : PDevice("Transport", u"Transport") { record.setFormatter(this, 4019, false); }
    bool isA(const char* name) const override
    {
        return (name && std::string(name) == "TransportDevice") || PDevice::isA(name);
    }
    UValue* getParameterByTag(int32 tag) override { return tag == 4019 ? &record : nullptr; }
    UValue record;
};

template <class T>
struct ChannelHolder
{
    explicit ChannelHolder(T* object) : object(object) {}
    ~ChannelHolder() { object->releaseRef(); }
    ChannelHolder(const ChannelHolder&) = delete;
    ChannelHolder& operator=(const ChannelHolder&) = delete;
    T* operator->() const { return object; }
    T* object;
};

} // namespace

TEST(PChannel, DefaultsNamesAndIdentity)
{
    ChannelHolder<PChannel> channel(new PChannel);
    EXPECT_EQ(std::string(channel->getID().text8()), "NoID");
    EXPECT_EQ(text16(channel->getTitleString()), u"Noname");
    EXPECT_STREQ(channel->className(), "PChannel");
    EXPECT_TRUE(channel->isA("PDeviceNode"));
    EXPECT_FALSE(channel->isSoloed());
    // Not made by class name.
    EXPECT_EQ(FClassRegistry::instance()->createInstance("PChannel"), nullptr);

    channel->setSoloed(true);
    CmObject* copy = channel->clone();
    ASSERT_TRUE(copy->isA("PChannel"));
    EXPECT_TRUE(static_cast<PChannel*>(copy)->isSoloed());
    EXPECT_EQ(static_cast<PChannel*>(copy)->getSoloState(), PSoloHandler::kSoloed);
    copy->releaseRef();

    // The base answers of the document model's operations.
    EXPECT_EQ(channel->getConfiguration(), nullptr);
    auto* attributes = new FAttributes;
    EXPECT_FALSE(channel->restoreState(*attributes, 2));
    EXPECT_FALSE(channel->restoreState(*attributes, 3));
    channel->resetToDefaults();
    channel->setAllocationData(nullptr, attributes);
    attributes->releaseRef();
}

TEST(PChannel, IdentificationIsThePathBelowTheRoot)
{
    // In the device tree: the root's own name is not part of the path.
    ChannelHolder<PDeviceTree> tree(new PDeviceTree);
    auto* device = new PDevice("Mixer");
    tree->addDevice(device);
    auto* channel = new PChannel("Audio 1", u"Audio 1", nullptr);
    device->addChannel(channel);
    Veltraxon::String path;
    channel->writeIdentification(path);
    EXPECT_EQ(text8(path), "Mixer\\Channels\\Audio 1");
}

TEST(PChannel, AStateBlockStartsWithItsMarker)
{
    ChannelHolder<PChannel> source(new PChannel("Source", u"Stored Title", nullptr));
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        stream->writeInt32(PChannel::kStateMarker);
        ASSERT_TRUE(source->writeBinary(archive));
    }
    stream->seek(0, 0);
    ChannelHolder<PChannel> read(new PChannel);
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(read->readState(archive, 2));
    }
    EXPECT_EQ(text16(read->getTitleString()), u"Stored Title");

    // Without the marker nothing is read and the stream stays where it was.
    stream->seek(0, 0);
    stream->writeInt32(0x12345678);
    stream->seek(0, 0);
    {
        FNewArchive archive(stream, false);
        EXPECT_FALSE(read->readState(archive, 2));
    }
    EXPECT_EQ(stream->tell(), 0);
    // A plain node has no state block at all.
    ChannelHolder<PDeviceNode> node(new PDeviceNode("Plain"));
    stream->seek(0, 0);
    {
        FNewArchive archive(stream, false);
        EXPECT_FALSE(node->readState(archive, 2));
    }
    stream->releaseRef();
}

TEST(PChannelView, ShowsTheChannelsViewOrShrinksToNothing)
{
    ChannelHolder<PChannelView> view(new PChannelView(URect{5, 5, 65, 305}, 7, 0));
    EXPECT_EQ(view->getViewKind(), 7);
    EXPECT_EQ(PChannelView().getViewKind(), -1);
    ChannelHolder<ViewChannel> first(new ViewChannel("First", URect{0, 0, 80, 400}));
    ChannelHolder<ViewChannel> none(new ViewChannel("None", URect{}));

    view->setChannel(first.object);
    EXPECT_EQ(first->kinds, (std::vector<int32>{7}));
    EXPECT_EQ(view->getChannel(), (+first.object));
    ASSERT_EQ(view->countSubViews(), 1);
    EXPECT_EQ(view->getFrameRect(), (URect{0, 0, 80, 400}));
    // The same channel again changes nothing.
    view->setChannel(first.object);
    EXPECT_EQ(first->kinds.size(), 1u);

    // A channel without view: the previous content goes, 0 wide, same height.
    view->setFrameRect(URect{10, 20, 90, 320}, false);
    view->setChannel(none.object);
    EXPECT_EQ(view->countSubViews(), 0);
    EXPECT_EQ(view->getFrameRect(), (URect{10, 20, 10, 320}));
    view->setChannel(nullptr);
    EXPECT_EQ(view->getChannel(), nullptr);
    EXPECT_EQ(view->countSubViews(), 0);
}

TEST(PChannelStrip, TheIndexLabelShowsTheNumberFromOne)
{
    ChannelHolder<PChannelStrip> strip(new PChannelStrip(URect{0, 0, 80, 400}, 0));
    EXPECT_EQ(strip->getViewKind(), 1000);
    EXPECT_EQ(strip->getIndex(), -1);
    strip->setIndex(4);
    EXPECT_EQ(strip->getIndex(), 4);

    auto* element = new FViewNode(FViewNode::kView, "indexLabel", "Label", URect{});
    auto* label = new ULabel(URect{0, 0, 20, 10}, nullptr);
    EXPECT_EQ(strip->verifyView(label, element), label);
    EXPECT_EQ(strip->getIndexLabel(), label);
    strip->setIndex(0);
    EXPECT_EQ(text16(label->getText()), u"1");
    strip->setIndex(11);
    EXPECT_EQ(text16(label->getText()), u"12");

    // A copy points at the same label.
    auto* copy = static_cast<PChannelStrip*>(strip->clone());
    EXPECT_EQ(copy->getIndexLabel(), label);
    EXPECT_EQ(copy->getIndex(), 11);
    copy->releaseRef();

    // Another view under that name clears the label; other names leave it.
    auto* other = new FViewNode(FViewNode::kView, "other", "Label", URect{});
    auto* plain = new UView(URect{});
    strip->verifyView(label, element);
    EXPECT_EQ(strip->verifyView(plain, other), plain);
    EXPECT_EQ(strip->getIndexLabel(), label);
    EXPECT_EQ(strip->verifyView(plain, element), plain);
    EXPECT_EQ(strip->getIndexLabel(), nullptr);
    strip->setIndex(2);
    EXPECT_EQ(text16(label->getText()), u"12");
    plain->releaseRef();
    label->releaseRef();
    element->releaseRef();
    other->releaseRef();
}

TEST(PChannelStrip, ALabelInTheReplacedContentIsForgotten)
{
    ChannelHolder<PChannelStrip> strip(new PChannelStrip(URect{0, 0, 80, 400}, 0));
    ChannelHolder<ViewChannel> first(new ViewChannel("First", URect{0, 0, 80, 400}));
    ChannelHolder<ViewChannel> second(new ViewChannel("Second", URect{0, 0, 80, 400}));
    strip->setChannel(first.object);
    auto* element = new FViewNode(FViewNode::kView, "indexLabel", "Label", URect{});
    strip->verifyView(first->label, element);
    ASSERT_EQ(strip->getIndexLabel(), first->label);
    // The content with the label goes: setting the index must not reach it.
    strip->setChannel(second.object);
    EXPECT_EQ(strip->getIndexLabel(), nullptr);
    strip->setIndex(3);
    element->releaseRef();
}

TEST(PChannelStrip, QuestionsGoToTheChannelAndThenToItsNotificationTarget)
{
    ChannelHolder<PChannelStrip> strip(new PChannelStrip(URect{0, 0, 80, 400}, 0));
    EXPECT_EQ(strip->getValue("deviceName"), nullptr);
    EXPECT_FALSE(strip->hasProperty("Own"));
    EXPECT_EQ(strip->queryValue("own"), nullptr);

    ChannelHolder<ViewChannel> channel(new ViewChannel("Channel", URect{0, 0, 80, 400}));
    ChannelHolder<TargetNode> target(new TargetNode);
    strip->setChannel(channel.object);
    EXPECT_EQ(strip->getValue("deviceName"), channel->findValueByPath("deviceName"));
    EXPECT_TRUE(strip->hasProperty("Own"));
    EXPECT_FALSE(strip->hasProperty("FromTarget"));
    EXPECT_EQ(strip->queryValue("own"), &channel->answer);
    EXPECT_EQ(strip->queryValue("target"), nullptr);
    channel->target = target.object;
    EXPECT_TRUE(strip->hasProperty("FromTarget"));
    EXPECT_EQ(strip->queryValue("target"), &target->answer);
    EXPECT_EQ(strip->queryValue("nothing"), nullptr);
    auto* element = new FViewNode(FViewNode::kControl, "Presets", "PresetChoice", URect{0, 0, 10, 10});
    UView* made = strip->createSubView(element);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PPresetChoice"));
    made->releaseRef();
    element->releaseRef();
    channel->target = nullptr;
    strip->setChannel(nullptr);
}

TEST(PChannelStrip, RecordStateNamesTheTransportsRecordSwitchWhateverTheChannel)
{
    ChannelHolder<PChannelStrip> strip(new PChannelStrip(URect{0, 0, 80, 400}, 0));
    // Without a transport device there is no record switch.
    PStudio* studio = new PStudio;
    EXPECT_EQ(strip->getValue("recordState"), nullptr);

    auto* transport = new TransportStandIn;
    ASSERT_TRUE(studio->addDevice(transport, 0x182));
    EXPECT_EQ(strip->getValue("recordState"), &transport->record);
    ChannelHolder<ViewChannel> channel(new ViewChannel("Channel", URect{0, 0, 80, 400}));
    strip->setChannel(channel.object);
    EXPECT_EQ(strip->getValue("recordState"), &transport->record);
    strip->setChannel(nullptr);
    studio->releaseRef();
    EXPECT_EQ(PChannelStrip::findRecordSwitch(), nullptr);
}
