/*
 * Exercises device nodes through their public interface with GoogleTest: identity and titles, the
 * tree of children, cloning, dependents, freeze lock, presets, views, windows, and the attribute
 * and binary forms. A probe subclass feeds chosen preset sources and views into the base class and
 * records what reaches it, while a holder struct releases the root node when a test ends. Objects
 * are reference counted, so the order of release and detach calls at the end of a test matters:
 * links, preset sources and stack listeners are detached before they go. The binary tests write
 * records by hand and use a trailing marker to see where reading stopped.
 */
#include "model/devices/nodes/pdevicenode.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "devicetesting.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/presets/ppresetchoice.h"
#include "model/devices/presets/ppresetchoicevalue.h"
#include "presettesting.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;
using Veltraxon::String;

namespace
{

std::string titleOf(const PDeviceNode* node)
{
    return text8(node->getTitleString());
}

std::string idOfNode(const FNode* node)
{
    return node->getID().text8();
}

// Gives an identifier as 32 hexadecimal digits without separators, so tests can compare it with a
// literal. The buffer has one more place for the terminator.
std::string classIdText(const CmUID* id)
{
    char8 digits[33];
    id->toString(digits);
    return digits;
}

// A node whose class identifier list can hold a foreign object, with a preset
// source when asked.
class ProbeNode : public PDeviceNode
{
public:
    explicit ProbeNode(const char8* name = "Probe", const char16* title = nullptr, FNode* parent = nullptr)
        : PDeviceNode(name, title, parent)
    {
    }
    ~ProbeNode() override
    {
        // Gives back the reference the test handed over when it assigned the view. The preset
        // source is not released here, because the test that sets it keeps its ownership.
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return new ProbeNode(*this); }

    // Answers the same borrowed pointer for whatever index is asked, so a test switches the source
    // just by assigning the field.
    CmObject* getPresetSource(int32 /*index*/) override { return presetSource; }
    CmObject* createView(int32 kind, int32 flags) override
    {
        // Without a view set by the test the base class decides, which is how the window test gets
        // a node that has nothing to show.
        if (!view) return PDeviceNode::createView(kind, flags);
        // The caller receives a reference of its own, and the probe keeps the one it drops in its
        // destructor. Without this the view would be released once too often.
        view->retain();
        return view;
    }
    // Records the call and succeeds unconditionally, so a false answer from the static reader must
    // come from its own checks on the key and the node.
    bool readSettings(FAttributes& attributes, int32 mode) override
    {
        settingsRead = attributes.getInt64Value("Value");
        settingsMode = mode;
        return true;
    }
    void update(CmObject* sender, int32 code) override
    {
        updates.push_back(code);
        PDeviceNode::update(sender, code);
    }
    using PDeviceNode::getClassIDList;

    CmObject* presetSource = nullptr;
    UView* view = nullptr;
    // Starts at -1, as does the mode below, so that a call that never arrived differs from the
    // values 42 and 3 the settings test expects.
    int64 settingsRead = -1;
    int32 settingsMode = -1;
    std::vector<int32> updates;
};

// Holds a node for the length of a test.
template <class Node = PDeviceNode>
struct NodeHolder
{
    // Takes over the reference the node was created with and does not add one, so the caller must
    // not release the node as well.
    explicit NodeHolder(Node* node) : node(node) {}
    ~NodeHolder() { node->releaseRef(); }
    // Copying is barred because two holders of one node would each release the single reference.
    NodeHolder(const NodeHolder&) = delete;
    NodeHolder& operator=(const NodeHolder&) = delete;
    Node* operator->() const { return node; }
    Node* node;
};

// A dependent that counts the notices it hears.
class NodeListener : public CmObject
{
public:
    // Keeps sender and code in order of arrival, so a test can check how many notices came and
    // which they were. Listeners are built on the stack here and so must be unregistered before
    // the test returns.
    void update(CmObject* sender, int32 code) override { heard.push_back({sender, code}); }
    std::vector<std::pair<CmObject*, int32>> heard;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction, identity and titles

TEST(PDeviceNode, StartsWithTheTwoBaseClassIdentifiersAndDerivedOnesGoInFront)
{
    NodeHolder<> node(new PDeviceNode("Node", u"Title"));
    ASSERT_EQ(node->countClassIDs(), 2);
    EXPECT_EQ(classIdText(node->getClassID(0)), "AB9705CD467B4D7A946C8860C504F492");
    EXPECT_EQ(classIdText(node->getClassID(1)), "CA1729D088FC4857937F78CC37D45B48");
    EXPECT_EQ(node->getClassID(2), nullptr);
    EXPECT_EQ(node->getClassID(-1), nullptr);

    // The four words print as eight digits each, so 1, 2, 3, 4 reads 00000001 00000002 00000003
    // 00000004 without the gaps. The identifier can still be read after the test drops its
    // reference, so the list holds its own.
    auto* own = new CmUID(1, 2, 3, 4);
    node->addClassID(own);
    own->releaseRef();
    ASSERT_EQ(node->countClassIDs(), 3);
    EXPECT_EQ(classIdText(node->getClassID(0)), "00000001000000020000000300000004");
    // The former index 1 has moved to 2, which shows that the insertion shifted the base
    // identifiers and kept their order.
    EXPECT_EQ(classIdText(node->getClassID(2)), "CA1729D088FC4857937F78CC37D45B48");

    EXPECT_STREQ(node->className(), "PDeviceNode");
    EXPECT_TRUE(node->isA("FNode"));
    EXPECT_EQ(FClassRegistry::instance()->createInstance("PDeviceNode"), nullptr); // never made by name
}

TEST(PDeviceNode, TitleComesFromTheTitleTheTranslatedNameOrNothing)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"NodeTitleMixer", u"Mischpult");
    NodeHolder<> translated(new PDeviceNode("NodeTitleMixer"));
    // Uses the name that has a translation as well, so the answer "Given" proves that an explicit
    // title wins over the translated name.
    NodeHolder<> titled(new PDeviceNode("NodeTitleMixer", u"Given"));
    NodeHolder<> neither(new PDeviceNode(nullptr, nullptr));

    EXPECT_EQ(titleOf(translated.node), "Mischpult");
    EXPECT_EQ(idOfNode(translated.node), "NodeTitleMixer");
    // This is the name given at construction, not the C++ type name, which className() answers.
    EXPECT_EQ(text8(translated->getClassName()), "NodeTitleMixer");
    EXPECT_EQ(titleOf(titled.node), "Given");
    EXPECT_EQ(titleOf(neither.node), "");
    EXPECT_EQ(idOfNode(neither.node), "");
}

TEST(PDeviceNode, SetTitleBindsTheTitleAndShowsANonEmptyReplacement)
{
    // Replacements are registered on the class, not on one node, and must be in place before
    // setTitle looks them up.
    PDeviceNode::registerTitleReplacement(u"NodeReplaceOld", u"NodeReplaceNew");
    PDeviceNode::registerTitleReplacement(u"NodeReplaceBlank", u"");
    NodeHolder<> node(new PDeviceNode("Node"));
    UValue* title = node->findValueByPath("deviceName");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getOwner(), nullptr); // bound only by setTitle

    node->setTitle(u"NodeReplaceOld");
    EXPECT_EQ(titleOf(node.node), "NodeReplaceNew");
    EXPECT_EQ(title->getOwner(), node.node);
    EXPECT_EQ(title->getTag(), 1024);

    // An empty replacement counts as none: the title stays as given instead of going blank.
    node->setTitle(u"NodeReplaceBlank");
    EXPECT_EQ(titleOf(node.node), "NodeReplaceBlank");
    // A null title empties the text and does not fall back to the name "Node".
    node->setTitle(nullptr);
    EXPECT_EQ(titleOf(node.node), "");
}

TEST(PDeviceNode, ChildrenAreFoundByIdentityThenByTitleAndTheAutomationLinkHearsOfThem)
{
    NodeHolder<> root(new PDeviceNode("Root"));
    auto* link = new RecordingAutomation;
    root->setAutomationLink(link);
    auto* child = new PDeviceNode("Child", u"Shown");
    // The tree takes over the creating reference of an added child, so neither child is released
    // by the test while it is attached.
    ASSERT_TRUE(root->addChild(child));
    auto* grandChild = new PDeviceNode("Grand");
    // The direct parent has no link of its own, so this notice has to climb to the root to be
    // recorded.
    ASSERT_TRUE(child->addChild(grandChild));
    EXPECT_TRUE(root->addChild(child)); // already a child: no second notice

    EXPECT_EQ(root->findChild("Child"), child);
    // "Shown" is no identity in the tree, so this lookup succeeds only through the title.
    EXPECT_EQ(root->findChild("Shown"), child);
    EXPECT_EQ(root->findChild("Nothing"), nullptr);
    // The link of the nearest ancestor that has one is told.
    EXPECT_EQ(link->added, (std::vector<PDeviceNode*>{child, grandChild}));

    EXPECT_TRUE(child->removeChild(grandChild));
    EXPECT_EQ(link->removed, (std::vector<PDeviceNode*>{grandChild}));
    // Removal hands the reference back to the caller, which must therefore release the node
    // itself.
    grandChild->releaseRef();
    // Detached first, so the root holds no link when the test gives up its own reference.
    root->setAutomationLink(nullptr);
    link->releaseRef();
}

TEST(PDeviceNode, ModifiedMarksAreSeenFromAboveAndClearedForTheWholeSubtree)
{
    NodeHolder<> root(new PDeviceNode("Root"));
    auto* child = new PDeviceNode("Child");
    auto* grandChild = new PDeviceNode("Grand");
    root->addChild(child);
    child->addChild(grandChild);
    EXPECT_FALSE(root->isModified());
    // Only the deepest node is marked. Both ancestors must then answer true, although neither was
    // marked itself.
    grandChild->setModified();
    EXPECT_TRUE(root->isModified());
    EXPECT_TRUE(child->isModified());
    root->clearModified();
    EXPECT_FALSE(root->isModified());
    // Asked of the deepest node because a clear that stopped at the root's own mark would leave
    // this one set.
    EXPECT_FALSE(grandChild->isModified());
}

TEST(PDeviceNode, FullTitleJoinsTheTitlesFromTheTopmostDeviceNode)
{
    NodeHolder<> root(new PDeviceNode("Root", u"Mixer"));
    auto* child = new PDeviceNode("Child", u"Channel 1");
    auto* grandChild = new PDeviceNode("Grand", u"EQ");
    root->addChild(child);
    child->addChild(grandChild);
    String full;
    grandChild->getFullTitle(full);
    EXPECT_EQ(text8(full), "Mixer - Channel 1 - EQ");
    // The string still holds the longer title here, so the answer "Mixer" shows that the call
    // replaces the text and does not append to it.
    root->getFullTitle(full);
    EXPECT_EQ(text8(full), "Mixer");
}

TEST(PDeviceNode, CloneCopiesStateAndSharesClassIdentifiersButNotItsPlaceOrLinks)
{
    NodeHolder<> root(new PDeviceNode("Root"));
    auto* node = new PDeviceNode("Node", u"Title");
    root->addChild(node);
    node->addChild(new PDeviceNode("Child"));
    auto* own = new CmUID(9, 9, 9, 9);
    node->addClassID(own);
    node->setNodeFlags(8 | 0x100);
    node->setModified();
    auto* link = new RecordingAutomation;
    node->setAutomationLink(link);
    node->getWriteEnableValue()->setValue(1);
    // Taken after the node's list has its reference, so the only change measured below is the one
    // the clone causes.
    const int32 before = own->getRefCount();

    auto* copy = static_cast<PDeviceNode*>(node->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "PDeviceNode");
    EXPECT_EQ(idOfNode(copy), "Node");
    EXPECT_EQ(titleOf(copy), "Title");
    EXPECT_EQ(copy->getNodeFlags(), 8u | 0x100u);
    EXPECT_TRUE(copy->isModified());
    EXPECT_TRUE(copy->isWriteEnabled());
    // One added identifier plus the two of the base class. A clone that ran the usual construction
    // and then appended would show more.
    EXPECT_EQ(copy->countClassIDs(), 3);
    // Compares pointers, not digits: the clone refers to the same identifier object and adds one
    // reference to it.
    EXPECT_EQ(copy->getClassID(0), own);
    EXPECT_EQ(own->getRefCount(), before + 1);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->countChildren(), 0);
    EXPECT_EQ(copy->getAutomationLink(), nullptr);

    copy->releaseRef();
    // Back at the earlier count, which shows that destroying the clone gives up exactly the
    // reference it took.
    EXPECT_EQ(own->getRefCount(), before);
    node->setAutomationLink(nullptr);
    link->releaseRef();
    own->releaseRef();
}

TEST(PDeviceNode, DestroyedNodesTellTheirDependents)
{
    auto* node = new PDeviceNode("Node");
    NodeListener listener;
    node->addDependent(&listener);
    // Drops the last reference, so the destructor runs here and sends the notice with code 2.
    node->releaseRef();
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].second, 2);
    // The node is already gone and cannot be named as the subject, so the listener is withdrawn
    // with null in its place before it leaves the stack.
    FDependencies::instance()->removeDependent(nullptr, &listener);
}

TEST(PDeviceNode, ANodeMadeWhereADestroyedOneLivedInheritsNoDependents)
{
    // The second node is built in the very storage of the first, as the
    // allocator may do with any object that goes.
    alignas(PDeviceNode) unsigned char storage[sizeof(PDeviceNode)];
    // Placement new and explicit destructor calls are needed because the storage is a local array:
    // releasing the node as a heap object would be wrong here.
    NodeListener listener;
    auto* first = new (storage) PDeviceNode("First");
    first->addDependent(&listener);
    first->~PDeviceNode();

    auto* second = new (storage) PDeviceNode("Second");
    // Had the first node's registration survived under the shared address, this 7 would be heard
    // as a second entry.
    second->changed(7);
    // Withdrawn before the second node is destroyed, so that its farewell notice cannot add to the
    // count checked below.
    FDependencies::instance()->removeDependent(nullptr, &listener);
    second->~PDeviceNode();

    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].second, 2);
}

// ---------------------------------------------------------------------------
// Freeze lock, messages, properties and views

TEST(PDeviceNode, FreezeLockReachesTheObserverAndEveryChildOnceItChanges)
{
    NodeHolder<> root(new PDeviceNode("Root"));
    auto* child = new PDeviceNode("Child");
    root->addChild(child);
    NodeListener observer, dependent;
    root->setObserver(&observer);
    root->addDependent(&dependent);

    // The observer hears of the change during the call itself, while dependents hear of it only
    // once idle work runs. That is why the two are checked on either side of runIdle.
    root->setFreezeLock(true);
    EXPECT_TRUE(root->getNodeFlags() & PDeviceNode::kFreezeLock);
    EXPECT_TRUE(child->getNodeFlags() & PDeviceNode::kFreezeLock);
    ASSERT_EQ(observer.heard.size(), 1u);
    EXPECT_EQ(observer.heard[0].second, 1024);
    EXPECT_TRUE(dependent.heard.empty()); // deferred
    runIdle();
    ASSERT_EQ(dependent.heard.size(), 1u);
    EXPECT_EQ(dependent.heard[0].second, 1024);

    root->setFreezeLock(true); // the state it has: nothing
    // Idle work is run again so that a wrongly deferred notice would have arrived before the
    // counts are compared.
    runIdle();
    EXPECT_EQ(observer.heard.size(), 1u);
    EXPECT_EQ(dependent.heard.size(), 1u);
    root->setFreezeLock(false);
    EXPECT_FALSE(child->getNodeFlags() & PDeviceNode::kFreezeLock);
    // The unlock was a change as well, so the dependent is withdrawn before the last idle run,
    // which then has nothing to deliver to it.
    root->removeDependent(&dependent);
    runIdle();
}

TEST(PDeviceNode, GetValueNameAnswersOneMinusOneOrZero)
{
    NodeHolder<> node(new PDeviceNode("Node"));
    UValue* write = node->getWriteEnableValue();

    // The base node has no table: no name for the tag.
    auto* message = new FMessage("Get Value Name");
    auto* text = new CmString;
    // Both objects are attached with 0 and the test still releases the text itself at the end. The
    // settings test attaches with 1 and leaves the release to the attributes.
    message->setObject("Value", write, 0);
    message->setObject("String", text, 0);
    // -1 means the message was understood but no name was found, and notify turns that into false.
    // A message of another kind gives 0, so the two cases must stay distinct.
    EXPECT_EQ(node->handleMessage(message), -1);
    EXPECT_FALSE(node->notify(*message));
    // Without a string to fill the answer is still -1, not 0, since the message itself is
    // recognised.
    message->removeAttribute("String");
    EXPECT_EQ(node->handleMessage(message), -1);
    message->releaseRef();

    auto* other = new FMessage("Something Else");
    EXPECT_EQ(node->handleMessage(other), 0);
    other->releaseRef();
    text->releaseRef();
}

TEST(PDeviceNode, PresetValueAndViewsNeedTheirSources)
{
    NodeHolder<ProbeNode> node(new ProbeNode);
    EXPECT_EQ(node->getPresetChoice(), nullptr);
    EXPECT_FALSE(node->hasProperty("HasPresetValue"));
    EXPECT_EQ(node->findValueByPath("preset"), nullptr);

    // A source that is no preset bank makes no choice either.
    auto* notABank = new CmObject;
    // A preset source is accepted by its type, so a plain object counts the same as no source at
    // all.
    node->presetSource = notABank;
    EXPECT_EQ(node->getPresetChoice(), nullptr);

    // With a bank as source the choice is made on first request, at the
    // bank's current preset of the node; "preset" names it once it exists.
    PresetTesting::PoolList pool;
    PresetTesting::PoolList::fill(pool.list, u"P", 3);
    auto* bank = new PHostPresets(u"Bank", pool.id.c_str(), 0);
    node->presetSource = bank;
    // Looking up the path must not create the choice, even though a usable bank is now present.
    // Only the request on the next line does.
    EXPECT_EQ(node->findValueByPath("preset"), nullptr);
    ASSERT_NE(node->getPresetChoice(), nullptr);
    EXPECT_TRUE(node->hasProperty("HasPresetValue"));
    EXPECT_EQ(node->findValueByPath("preset"), static_cast<UValue*>(node->getPresetChoice()));
    EXPECT_EQ(node->getPresetChoice()->getOwner(), node.node);
    EXPECT_EQ(node->getPresetChoice()->getValue(), 0);
    EXPECT_EQ(node->getPresetChoice()->getBank(), bank);
    // Cleared before the bank is released, so the probe cannot hand out a dead pointer while it is
    // being torn down.
    node->presetSource = nullptr;
    notABank->releaseRef();
    bank->releaseRef();
}

TEST(PDeviceNode, OnlyThePresetsControlGetsASpecialView)
{
    NodeHolder<> node(new PDeviceNode("Node"));
    auto* presets = new FViewNode(FViewNode::kControl, "Presets", "PresetChoice", URect{1, 2, 30, 40});
    // All three descriptions name the same class, so it is the kind and the name together that
    // decide: this one fails on the name, the next on the kind.
    auto* otherName = new FViewNode(FViewNode::kControl, "Other", "PresetChoice", URect{});
    auto* plainView = new FViewNode(FViewNode::kView, "Presets", "PresetChoice", URect{});

    // The attribute is text, and the view must come out with the number 8.
    presets->setAttribute("options", "8");
    UView* view = node->createSubView(presets);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("PPresetChoice"));
    EXPECT_EQ(view->getFrameRect(), (URect{1, 2, 30, 40}));
    EXPECT_EQ(static_cast<PPresetChoice*>(view)->getTargetNode(), node.node);
    EXPECT_EQ(static_cast<PPresetChoice*>(view)->getOptions(), 8);
    EXPECT_EQ(node->createSubView(otherName), nullptr);
    EXPECT_EQ(node->createSubView(plainView), nullptr);
    // Verification answers the view it was given, so a caller may go on with the returned pointer.
    EXPECT_EQ(node->verifyView(view, presets), view);

    view->releaseRef();
    presets->releaseRef();
    otherName->releaseRef();
    plainView->releaseRef();
}

TEST(PDeviceNode, DeviceWindowsFrameTheNodesViewOrAnswerTheWindowItLivesIn)
{
    NodeHolder<ProbeNode> none(new ProbeNode);
    // The probe has no view set and the base class makes none, so no window can be built. A null
    // node ends the same way.
    EXPECT_EQ(PDeviceNode::openDeviceWindow(none.node, true), nullptr);
    EXPECT_EQ(PDeviceNode::openDeviceWindow(nullptr, true), nullptr);

    NodeHolder<ProbeNode> node(new ProbeNode);
    // The probe takes this creating reference and drops it in its destructor, so the view outlives
    // the window that frames it.
    node->view = new UView(URect{5, 5, 205, 105});
    node->view->setTitle(u"Editor");
    const int32 before = UDesktop::countWindows();
    UWindow* window = PDeviceNode::openDeviceWindow(node.node, true);
    ASSERT_NE(window, nullptr);
    // The view spans 5 to 205 and 5 to 105, which is 200 by 100. The window keeps that size at
    // position 100, 100 and so ends at 300, 200.
    EXPECT_EQ(window->getFrameRect(), (URect{100, 100, 300, 200}));
    EXPECT_EQ(window->getStyle(), 255 | 0x800); // resizable windows carry 0x800
    EXPECT_EQ(text8(window->getTitle()), "Editor");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getSubView(0), node->view);
    // Inside the window the view moves to the origin and keeps its size, so its former offset of 5
    // is lost.
    EXPECT_EQ(node->view->getFrameRect(), (URect{0, 0, 200, 100}));
    EXPECT_EQ(UDesktop::countWindows(), before + 1);

    // The view lives in a window now: that window is the answer.
    EXPECT_EQ(PDeviceNode::openDeviceWindow(node.node, true), window);
    EXPECT_EQ(UDesktop::countWindows(), before + 1);
    UDesktop::removeWindow(window);
}

TEST(PDeviceNode, SettingsAreReadFromTheListUnderAKey)
{
    NodeHolder<ProbeNode> node(new ProbeNode);
    auto* attributes = new FAttributes;
    auto* settings = new FAttributes;
    settings->setInt("Value", 42);
    attributes->setObject("Slot", settings, 1);
    // The nested list under the key goes to the node, not the outer one, and the mode 3 is passed
    // through unchanged.
    EXPECT_TRUE(PDeviceNode::readSettingsFromKey(*attributes, "Slot", node.node, 3));
    EXPECT_EQ(node->settingsRead, 42);
    EXPECT_EQ(node->settingsMode, 3);
    EXPECT_FALSE(PDeviceNode::readSettingsFromKey(*attributes, "Missing", node.node, 3));
    EXPECT_FALSE(PDeviceNode::readSettingsFromKey(*attributes, "Slot", nullptr, 3));
    attributes->releaseRef();
}

TEST(PDeviceNode, StandardNamesOfVolumePanAndMute)
{
    NodeHolder<> node(new PDeviceNode("Node"));
    EXPECT_EQ(node->getStandardName(1025), nullptr); // volume only at an automation owner
    // Two tags share the name "pan", so a standard name does not lead back to a single tag.
    EXPECT_STREQ(node->getStandardName(1026), "pan");
    EXPECT_STREQ(node->getStandardName(1032), "pan");
    EXPECT_STREQ(node->getStandardName(1027), "mute");
    EXPECT_EQ(node->getStandardName(1), nullptr);
    // Volume depends on the node's flags as well as the tag: 1025 had no name a few lines up and
    // has one now.
    node->setNodeFlags(PDeviceNode::kAutomationOwner);
    EXPECT_STREQ(node->getStandardName(1025), "volume");
    EXPECT_TRUE(node->hasStandardName("volume", 1025));
    // The comparison is case sensitive, and a null name matches nothing.
    EXPECT_FALSE(node->hasStandardName("Volume", 1025));
    EXPECT_FALSE(node->hasStandardName(nullptr, 1025));
}

// ---------------------------------------------------------------------------
// Attribute form

TEST(PDeviceNode, AttributeFormRoundTripsTitleClassFlagsIdentifiersAndChildren)
{
    NodeHolder<> node(new PDeviceNode("Source", u"Stored Title"));
    auto* own = new CmUID(0x0A0B0C0D, 0x01020304, 0x05060708, 0x090A0B0C);
    node->addClassID(own);
    own->releaseRef();
    node->setNodeFlags(0x108);
    // The child is a PDevice because restoring has to make children again from stored data, and
    // the registry answers null for the name PDeviceNode.
    node->addChild(new PDevice("ChildDevice", u"Child Title"));

    auto* attributes = new FAttributes;
    ASSERT_TRUE(node->storeAttributes(*attributes));
    EXPECT_EQ(text16(String(attributes->getString16Ptr("DeviceNode Name"))), u"Stored Title");
    EXPECT_STREQ(attributes->getString8Ptr("ClassName"), "Source");
    EXPECT_STREQ(attributes->getString8Ptr("IDString"), "Source");
    EXPECT_EQ(attributes->getInt64Value("NodeFlags"), 0x108);
    EXPECT_EQ(attributes->getInt64Value("NumberClassIDs"), 3);
    // The node has no preset choice, so the entry is left out instead of being written with a
    // default.
    EXPECT_FALSE(attributes->hasAttribute("Selected Preset"));
    std::vector<std::string> ids;
    String text;
    while (attributes->nextString("ClassIDs", text))
        ids.push_back(text8(text));
    EXPECT_EQ(
        ids, (std::vector<std::string>{"0A0B0C0D0102030405060708090A0B0C", "AB9705CD467B4D7A946C8860C504F492",
                                       "CA1729D088FC4857937F78CC37D45B48"}));
    // Reading the strings above moved the list's position to its end. Without the rewind,
    // restoring would find no identifiers left.
    attributes->rewindLists();

    NodeHolder<> restored(new PDeviceNode(nullptr, nullptr));
    ASSERT_TRUE(restored->restoreAttributes(*attributes));
    EXPECT_EQ(titleOf(restored.node), "Stored Title");
    EXPECT_EQ(idOfNode(restored.node), "Source");
    EXPECT_EQ(text8(restored->getClassName()), "Source");
    EXPECT_EQ(restored->getNodeFlags(), 0x108u);
    // Three and not five: the stored list replaces the two identifiers the constructor put in.
    ASSERT_EQ(restored->countClassIDs(), 3);
    EXPECT_EQ(classIdText(restored->getClassID(0)), "0A0B0C0D0102030405060708090A0B0C");
    ASSERT_EQ(restored->countChildren(), 1);
    EXPECT_STREQ(restored->getChild(0)->className(), "PDevice");
    EXPECT_EQ(titleOf(static_cast<PDeviceNode*>(restored->getChild(0))), "Child Title");
    attributes->releaseRef();
}

TEST(PDeviceNode, RestoringWithoutTitleOrWithMissingIdentifiersReportsFalseAndKeepsTheRest)
{
    NodeHolder<> node(new PDeviceNode("Node", u"Before"));
    auto* attributes = new FAttributes;
    attributes->setInt("NodeFlags", 64);
    attributes->setString("ClassName", "Renamed");
    // Announces two identifiers while only one text follows, which forces the early stop.
    attributes->setInt("NumberClassIDs", 2);
    attributes->addString("ClassIDs", u"11111111222222223333333344444444");
    // False reports that something was missing, but what could be read is applied all the same, so
    // callers must not take false to mean an unchanged node.
    EXPECT_FALSE(node->restoreAttributes(*attributes));
    EXPECT_EQ(titleOf(node.node), "Before");
    EXPECT_EQ(node->getNodeFlags(), 64u);
    EXPECT_EQ(text8(node->getClassName()), "Renamed");
    ASSERT_EQ(node->countClassIDs(), 1); // the loop stopped at the missing text
    EXPECT_EQ(classIdText(node->getClassID(0)), "11111111222222223333333344444444");
    attributes->releaseRef();

    // "Name" stands in for "DeviceNode Name"; missing flags are 0.
    auto* older = new FAttributes;
    older->setWideString("Name", u"Old Title");
    EXPECT_TRUE(node->restoreAttributes(*older));
    EXPECT_EQ(titleOf(node.node), "Old Title");
    EXPECT_EQ(node->getNodeFlags(), 0u);
    EXPECT_EQ(node->countClassIDs(), 1); // no "NumberClassIDs": the list stays
    older->releaseRef();
}

TEST(PDeviceNode, AnEmptyIdentityTakesTheTitleMadeUniqueAmongTheSiblings)
{
    NodeHolder<> parent(new PDeviceNode("Parent"));
    parent->addChild(new PDeviceNode("Name"));
    // The parent is only passed to the constructor and addChild is not called, so the test keeps
    // the reference and releases it at the end.
    auto* restored = new PDeviceNode(nullptr, nullptr, parent.node);
    auto* attributes = new FAttributes;
    attributes->setWideString("DeviceNode Name", u"Name");
    EXPECT_TRUE(restored->restoreAttributes(*attributes));
    // No stored identity exists, so the title "Name" is taken. A sibling already uses it, hence
    // the added 2.
    EXPECT_EQ(idOfNode(restored), "Name 2");
    attributes->releaseRef();
    restored->releaseRef();
}

TEST(PDeviceNode, StoringStopsAtTheFirstElementThatIsNoClassIdentifier)
{
    NodeHolder<ProbeNode> node(new ProbeNode);
    auto* foreign = new CmString("not an identifier");
    // Placed between the two base identifiers, so one valid element comes before it and one after.
    node->getClassIDList().insertAt(1, foreign);
    foreign->releaseRef();
    auto* attributes = new FAttributes;
    EXPECT_FALSE(node->storeAttributes(*attributes));
    // The count covers the whole list and is written although only one text follows, so the number
    // stored can exceed the texts present.
    EXPECT_EQ(attributes->getInt64Value("NumberClassIDs"), 3);
    EXPECT_EQ(attributes->getListCount("ClassIDs"), 1);
    attributes->releaseRef();
}

// ---------------------------------------------------------------------------
// Binary form

namespace
{

// Written straight after a record. Reading it back shows that exactly the record's bytes were
// consumed, since a reader one byte off would see another value.
constexpr int32 kTrailer = 0x5452414C;

// Writes a node record by hand (the title, then the given bytes), then the
// trailer; answers the stream positioned at its start.
FMemoryStream* record(const char16* title, std::initializer_list<int> bytes, bool withObject = false,
                      bool withIndex = false)
{
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        FString(title).writeBinary(archive);
        // These go to the stream directly, between the archive's own writes, so they land right
        // after the title. The first is the version, and for versions 0 and 2 the second is the
        // preset flag.
        for (int byte : bytes)
            stream->writeUInt8(static_cast<uint8>(byte));
        // Stands for the preset index that follows a set flag in version 2.
        if (withIndex) stream->writeInt32(7);
        if (withObject)
        {
            auto* dropped = new CmString("dropped");
            archive.writeObject(dropped);
            dropped->releaseRef();
        }
        stream->writeInt32(kTrailer);
    }
    // The archive's scope has ended before the rewind. The caller owns the returned stream and
    // must release it.
    stream->seek(0, 0);
    return stream;
}

int32 trailerOf(FMemoryStream* stream)
{
    // Starts at 0, so a read that fails leaves a value that cannot pass for the marker.
    int32 trailer = 0;
    stream->readInt32(trailer);
    return trailer;
}

} // namespace

TEST(PDeviceNode, BinaryFormRoundTripsTheTitleAndThePresetIndex)
{
    NodeHolder<ProbeNode> node(new ProbeNode("Node", u"Binary Title"));
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        EXPECT_TRUE(node->writeBinary(archive));
    }
    stream->seek(0, 0);
    NodeHolder<ProbeNode> read(new ProbeNode);
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(read->readBinary(archive));
    }
    EXPECT_EQ(titleOf(read.node), "Binary Title");
    EXPECT_EQ(read->getPresetChoice(), nullptr);
    stream->releaseRef();

    // A node with a preset choice writes its index and reads it back.
    PresetTesting::PoolList pool;
    PresetTesting::PoolList::fill(pool.list, u"P", 14);
    auto* source = new PHostPresets(u"Bank", pool.id.c_str(), 0);
    node->presetSource = source;
    // A fresh choice would stand at 0, so 12 out of 14 entries proves that the index really came
    // from the stream.
    node->getPresetChoice()->setFromBank(12);
    stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        EXPECT_TRUE(node->writeBinary(archive));
    }
    stream->seek(0, 0);
    // Must be set before reading: the index can only be applied to a choice, and a choice needs a
    // bank to be made.
    read->presetSource = source;
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(read->readBinary(archive));
    }
    ASSERT_NE(read->getPresetChoice(), nullptr);
    EXPECT_EQ(read->getPresetChoice()->getValue(), 12);
    stream->releaseRef();
    // Both probes let go of the shared bank before it is released, since the holders destroy the
    // nodes only after that.
    node->presetSource = read->presetSource = nullptr;
    source->releaseRef();
}

TEST(PDeviceNode, BinaryRecordsOfEveryVersionAreReadAndSkipped)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> bytes;
        bool withObject;
        bool withIndex;
        bool loads;
    };
    // The last two cases fail to load for different reasons: a flag of 5 is no valid value, while
    // the final record is well formed but its index 7 finds no choice to go to.
    const Case cases[] = {
        {"version 2 without preset", {2, 0}, false, false, true},
        {"version 1 with its object", {1}, true, false, true},
        {"version 0, flag clear", {0, 0}, false, false, true},
        {"version 0, flag above 1", {0, 5}, false, false, false},
        {"version 2 with a preset but no source", {2, 1}, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMemoryStream* stream = record(u"Versioned", c.bytes, c.withObject, c.withIndex);
        NodeHolder<ProbeNode> node(new ProbeNode);
        {
            FNewArchive archive(stream, false);
            EXPECT_EQ(node->readBinary(archive), c.loads);
        }
        // The title comes first in every record, so it is taken over even when the rest fails to
        // load.
        EXPECT_EQ(titleOf(node.node), "Versioned");
        if (c.loads && c.bytes.size() > 0 && *c.bytes.begin() == 1)
        {
            // Checked for version 1 alone, where the stored object must be read and dropped for
            // the position to be right.
            EXPECT_EQ(trailerOf(stream), kTrailer);
        }

        stream->seek(0, 0);
        {
            FNewArchive archive(stream, false);
            // Skipping needs no node, so it succeeds for the record whose preset has no source as
            // well.
            EXPECT_TRUE(PDeviceNode::skipBinary(archive));
        }
        // Every complete record is passed over exactly.
        if (c.loads || c.withIndex)
        {
            // Reached by four of the five cases. The record with flag 5 is left out because it
            // neither loads nor carries an index.
            EXPECT_EQ(trailerOf(stream), kTrailer);
        }
        stream->releaseRef();
    }
}
