// The transpose track's controller, header row and edit-unit factory over a
// project root holding the transpose track (the player's track) and a MIDI
// track that counts how often its prepared playback data is dropped.

#include "app/transposetrack/ptransposetrackcontroller.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/mtrack.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A part with a root key of its own, or none (-1).
class TransposeKeyedPart : public MEvent
{
public:
    explicit TransposeKeyedPart(int32 key) : key(key) {}
    TransposeKeyedPart(const TransposeKeyedPart& other) = default;
    CmObject* clone() const override { return new TransposeKeyedPart(*this); }
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    // The length is fixed: a new length is dropped and getLength keeps answering 10.0, while the
    // start is stored, so a part can be placed but not resized.
    void setLength(double) override {}
    double getLength() const override { return 10.0; }
    int32 getRootKey() const override { return key; }
    int32 key;
    double start = 0.0;
};

// An undoable key change. It holds the value that is not in the part at the moment, so one swap
// serves both directions and no separate old value is stored.
class TransposeKeyCommand : public MCommand
{
public:
    TransposeKeyCommand(TransposeKeyedPart* part, int32 key) : part(part), key(key) {}
    // With a part at -1 and a command made with 3, the swap leaves 3 in the part and -1 in the
    // command; undoing swaps them back. This holds as long as doing and undoing alternate, since a
    // second doIt in a row would put the old key back.
    void doIt() override { std::swap(part->key, key); }
    void undoIt() override { doIt(); }
    TransposeKeyedPart* part;
    int32 key;
};

// Edit methods that turn a root key request into a TransposeKeyCommand. The test can then see in
// the part's key whether the request arrived, and in the history whether it became a step.
class TransposeKeyMethods : public MEditMethods
{
public:
    bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext*, int16 rootKey) override
    {
        // The cast is unchecked, so the events handed in here must be TransposeKeyedPart objects.
        // The key does not change yet: the command goes to the preparer, and the part gets its key
        // when the command's doIt runs.
        auto* command = new TransposeKeyCommand(static_cast<TransposeKeyedPart*>(event), rootKey);
        preparer->addCommand(command);
        return true;
    }
};

// Stands in for a MIDI track: it answers to the kind "midi", hands out the test's own edit methods
// and counts the calls that drop its prepared data.
class TransposeCountingTrack : public MTrackEvent
{
public:
    TransposeCountingTrack(MDataNode* node, MTrack* data) : MTrackEvent(node, data) {}
    MEditMethods* getEditMethods() const override { return &methods; }
    // Mutable because getEditMethods is const but must return a pointer that is not.
    mutable TransposeKeyMethods methods;
    bool isKindOf(const char8* kind) const override
    {
        // The null check comes before strcmp, which must not be given a null pointer. Other kinds,
        // and null, go on to the base class.
        return (kind && std::strcmp(kind, "midi") == 0) || MTrackEvent::isKindOf(kind);
    }
    bool flushDirtyRange() override
    {
        // The call is counted and goes no further: the base class is not called, and the answer is
        // false each time.
        ++invalidations;
        return false;
    }
    int invalidations = 0;
};

// Records the notices it hears in order. The sender's flags are copied while the notice is being
// delivered, because a test that read them afterwards could find them changed. A sender that is no
// MDataNode adds a code but no flags, so the two lists can differ in length.
class TransposeNoticeLog : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        codes.push_back(code);
        if (sender && sender->isA("MDataNode")) flags.push_back(static_cast<MDataNode*>(sender)->getFlags());
    }
    std::vector<int32> codes;
    std::vector<uint32> flags;
};

bool transposeTrackInsert(MDataNode* node, MEvent* event)
{
    // The write accessor lives for this one insertion and is given back before returning, so
    // callers hold no write access between their steps. The caller learns from the result whether
    // the node took the event.
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->releaseRef();
    return inserted;
}

class TransposeTrackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        root->markActivated();
        track = new MTransposeTrackEvent(root, u"");
        // The track goes into the root's list first and has its content refreshed after that,
        // before the MIDI track joins the same list.
        transposeTrackInsert(root->getChildNode(), track);
        track->refreshContent();
        auto* content = new MListNode(u"Parts");
        auto* data = new MTrack;
        midi = new TransposeCountingTrack(content, data);
        // The creator's references are given back once the track has been built with both objects;
        // the tests reach the list again through the track's getChildNode.
        content->releaseRef();
        data->releaseRef();
        transposeTrackInsert(root->getChildNode(), midi);
        // The player is global and outlives this test, so its key is kept here and put back in
        // TearDown. Otherwise a key set by one test would carry over into the next one in the same
        // process.
        keyBefore = MTransposePlayer::global()->getRootKey();
        track->getChildNode()->addDependent(&listLog);
    }
    void TearDown() override
    {
        // The log is a member of the fixture and must leave the node's dependents before the
        // notices are flushed and the root is released.
        track->getChildNode()->removeDependent(&listLog);
        // Setting the key can queue a notice of its own, so it comes before the flush. What is
        // still queued is then delivered while the track and the root exist.
        MTransposePlayer::global()->setRootKey(keyBefore);
        FDependencies::instance()->flushDeferred();
        track->invalidateContexts();
        root->clearUpdateQueue();
        root->releaseRef();
        // The display is a member and is destroyed after TearDown, so the global pointer to it has
        // to be cleared here.
        UPlatformDisplay::set(nullptr);
    }
    // An edit of the controller's value as a control makes it, then the
    // idle pass that announces the model's changes.
    static void edit(UValue* value, int32 to)
    {
        value->editValue(to);
        UController::instance().idle();
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    // The root is built from the document's address, so the document must be declared above it.
    // Being a member, the document is destroyed after TearDown and so outlasts the release of the
    // root there.
    MRoot* root = new MRoot(&document);
    MTransposeTrackEvent* track = nullptr;
    TransposeCountingTrack* midi = nullptr;
    TransposeNoticeLog listLog;
    int16 keyBefore = -1;
};

} // namespace

TEST_F(TransposeTrackTest, TheValuesShowTheTrackAndTheProjectsRootKey)
{
    MTransposePlayer::global()->setRootKey(4);
    track->setUseBounding(true, true);
    auto* controller = new PTransposeTrackController(track);
    auto* name = controller->getValue("name");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isA("UStringValue"));
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(name)->getString().text16()), u"Transpose Track")
        << "an unnamed track shows the default name";
    EXPECT_EQ(controller->getValue("rootkey")->getValue(), 4);
    EXPECT_TRUE(controller->getValue("rootkey")->isA("PRootKeyValue"));
    EXPECT_EQ(controller->getValue("boundTranspose")->getValue(), 1);
    EXPECT_EQ(controller->getValue("mute")->getValue(), 0);
    EXPECT_EQ(controller->getValue("timeType")->getValue(), track->getDomain().isMusical() ? 1 : 0);
    // Two requests must give the same object, not just equal numbers, since controls and tests
    // keep the pointer and compare by it.
    EXPECT_EQ(controller->getValue("mute"), controller->getValue("mute")) << "made once";
    EXPECT_NE(controller->getValue("locked"), nullptr) << "the base's values stay";
    const struct
    {
        const char* name;
        int32 tag;
    } tags[] = {{"mute", 1520}, {"rootkey", 1521}, {"boundTranspose", 1522}, {"timeType", 1523}};
    for (const auto& t : tags)
        EXPECT_EQ(controller->getValue(t.name)->getTag(), t.tag) << t.name;
    // The renamed track is read through a new controller, so this test says nothing of whether a
    // living controller follows a change of name.
    controller->releaseRef();

    track->setName(u"Keys");
    auto* named = new PTransposeTrackController(track);
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(named->getValue("name"))->getString().text16()),
              u"Keys");
    named->releaseRef();
}

TEST_F(TransposeTrackTest, EditsReachTheTrackThePlayerAndTheTransposedTracks)
{
    auto* controller = new PTransposeTrackController(track);

    edit(controller->getValue("mute"), 1);
    EXPECT_TRUE(track->isMuted());
    EXPECT_EQ(midi->invalidations, 1);
    // The whole list is compared, so a second notice for the same edit fails the test just as a
    // missing one does.
    EXPECT_EQ(listLog.codes, (std::vector<int32>{1})) << "the event list is told of the change";
    ASSERT_EQ(listLog.flags.size(), 1u);
    EXPECT_NE(listLog.flags[0] & MDataNode::kChangeContent, 0u) << "marked modified when told";
    edit(controller->getValue("mute"), 0);
    EXPECT_FALSE(track->isMuted());

    // Unmuting above was an edit too and may have left notices and counts; both records start
    // afresh so that the next checks see the root key edit alone.
    listLog.codes.clear();
    midi->invalidations = 0;
    edit(controller->getValue("rootkey"), 2);
    EXPECT_EQ(MTransposePlayer::global()->getRootKey(), 2);
    EXPECT_EQ(listLog.codes, (std::vector<int32>{1}));
    edit(controller->getValue("rootkey"), -1);
    EXPECT_EQ(MTransposePlayer::global()->getRootKey(), -1);

    // Bounding from the controls is not quiet: the transposed tracks drop
    // their data once.
    track->setUseBounding(false, true);
    // Reset after the bounding is switched off, so that the count of 1 below belongs to the edit
    // through the controller.
    midi->invalidations = 0;
    edit(controller->getValue("boundTranspose"), 1);
    EXPECT_TRUE(track->isUsingBounding());
    EXPECT_EQ(midi->invalidations, 1);
    edit(controller->getValue("boundTranspose"), 0);
    EXPECT_FALSE(track->isUsingBounding());

    // The time type switches the track's time line between musical and
    // linear time.
    UValue* timeType = controller->getValue("timeType");
    // The edits are worked out from the state found, so the test holds for either default. A
    // musical track is edited to 0 and becomes linear, then to 1 and is musical again; a linear
    // one goes the other way round.
    const bool musical = track->getDomain().isMusical();
    edit(timeType, musical ? 0 : 1);
    EXPECT_EQ(track->getDomain().isMusical(), !musical);
    edit(timeType, musical ? 1 : 0);
    EXPECT_EQ(track->getDomain().isMusical(), musical);

    // A value set by the program, not edited, changes nothing.
    controller->getValue("mute")->setValue(1);
    // The track was unmuted by the edit above, so the value now says 1 while the track stays at
    // false. Only editValue carries a change to the model.
    EXPECT_FALSE(track->isMuted());
    controller->releaseRef();
}

TEST_F(TransposeTrackTest, TheRootKeyFollowsThePlayerAndAGoneControllerHearsNothing)
{
    auto* controller = new PTransposeTrackController(track);
    UValue* key = controller->getValue("rootkey");
    MTransposePlayer::global()->setRootKey(7);
    // The player's notice is deferred, so the value takes the new key during this flush and not
    // inside setRootKey.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(key->getValue(), 7);
    // A notice still queued when the controller goes reaches nobody.
    MTransposePlayer::global()->setRootKey(9);
    controller->releaseRef();
    FDependencies::instance()->flushDeferred();
    // The flush before this covers the player's notice; this one covers the track's list. A
    // controller still registered with either would be called after its release.
    track->getChildNode()->deferChanged(1);
    FDependencies::instance()->flushDeferred();

    // The list's notices bring the time type along.
    auto* again = new PTransposeTrackController(track);
    UValue* timeType = again->getValue("timeType");
    // setValue does not reach the track, so the value now disagrees with it on purpose. For a
    // musical track it goes from 1 to 0, and the update below must bring it back to 1.
    timeType->setValue(timeType->getValue() ? 0 : 1);
    again->update(track->getChildNode(), 1);
    EXPECT_EQ(timeType->getValue(), track->getDomain().isMusical() ? 1 : 0);
    again->releaseRef();
}

TEST_F(TransposeTrackTest, IdleAndTheTransposeActionAreHandledOtherActionsAreNot)
{
    auto* controller = new PTransposeTrackController(track);
    FMessage idle("Idle");
    EXPECT_TRUE(controller->notify(idle));
    struct Case
    {
        const char* name;
        bool handled;
    };
    // The names must match as a whole: "Transpose" is the beginning of "Transposetrack" and is
    // still refused.
    for (const Case& c : {Case{"Transposetrack", true}, Case{"Transpose", false}})
    {
        FMessage interpret("Interpret");
        auto* action = new GAction("Track", c.name);
        // The action is passed with 1 and not released here, whereas the menu in the next test is
        // passed with 0 and released by the test itself.
        interpret.setObject("Action", action, 1);
        EXPECT_EQ(controller->notify(interpret), c.handled) << c.name;
    }
    controller->releaseRef();
}

TEST_F(TransposeTrackTest, TheContextMenuOffersTheRootKeyForUnassignedEventsOnlyWithAKey)
{
    auto* entry = new PTrackListEntry(track, nullptr, 0);
    auto* row = new PTransposeTrackControls(new UView(URect(0, 0, 200, 30)));
    row->setEntry(entry);
    entry->releaseRef();
    struct Case
    {
        int16 key;
        bool enabled;
    };
    for (const Case& c : {Case{-1, false}, Case{3, true}})
    {
        SCOPED_TRACE(c.key);
        MTransposePlayer::global()->setRootKey(c.key);
        // Each pass gets a new menu, so the item count and the last position are those of a single
        // request.
        auto* menu = new UMenu;
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        EXPECT_EQ(GCommandManager::ask(row, message), 2);
        const int32 count = menu->getItemCount();
        // The checks below read the last item and the one before it, so with fewer than two the
        // test has to stop here.
        ASSERT_GE(count, 2);
        UCommandMenuItem* last = menu->getItem(count - 1);
        EXPECT_EQ(last->getTag(), PTransposeTrackControls::kAssignRootKeyTag);
        EXPECT_EQ(std::u16string(last->getTitle().text16()), u"Set root key for unassigned events");
        EXPECT_EQ(last->isEnabled(), c.enabled);
        EXPECT_TRUE(menu->getItem(count - 2)->isSeparator());
        EXPECT_EQ(menu->getItem(0)->getTag(), PTrackControls::kSelectAllEventsTag)
            << "the row's own items first";
        menu->releaseRef();
    }
    // The item gives the parts without a key the project's, in one step.
    auto* unassigned = new TransposeKeyedPart(-1);
    auto* keyed = new TransposeKeyedPart(5);
    transposeTrackInsert(midi->getChildNode(), unassigned);
    transposeTrackInsert(midi->getChildNode(), keyed);
    GActionProcessor* history = root->getActionHistory();
    // Later counts are compared with this one, so steps already in the history do not matter.
    const int32 before = history->countUndo();
    // A choice that arrives while the project has no key gives nothing.
    MTransposePlayer::global()->setRootKey(-1);
    FMessage early("MenuSelect");
    early.setInt("Tag", PTransposeTrackControls::kAssignRootKeyTag);
    // The choice counts as handled although it changes nothing and leaves no undo step.
    EXPECT_EQ(GCommandManager::ask(row, early), 1);
    EXPECT_EQ(history->countUndo(), before);
    EXPECT_EQ(unassigned->key, -1);
    MTransposePlayer::global()->setRootKey(3);
    FMessage select("MenuSelect");
    select.setInt("Tag", PTransposeTrackControls::kAssignRootKeyTag);
    EXPECT_EQ(GCommandManager::ask(row, select), 1);
    // The choice went through the track's edit methods to a command whose swap put 3 in place of
    // -1.
    EXPECT_EQ(unassigned->key, 3);
    EXPECT_EQ(keyed->key, 5);
    // This must stop the test on failure, because the next check uses the undo action without
    // testing it for null.
    ASSERT_EQ(history->countUndo(), before + 1);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()),
              u"Set root key for unassigned events");
    row->setEntry(nullptr);
    row->releaseRef();
}

TEST_F(TransposeTrackTest, TheFactoryMakesOneViewAndTheRowFromTheSkin)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made = registry->createComponent(static_cast<CmObject*>(track), EditUnitFactory::kCategory,
                                               "MTransposeTrackEvent");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("TransposeTrackEditUnitFactory"));
    auto* factory = static_cast<TransposeTrackEditUnitFactory*>(made);
    CmObject* controller =
        registry->createComponent(static_cast<CmObject*>(track), "EventController", "MTransposeTrackEvent");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("PTransposeTrackController"));
    controller->releaseRef();

    MContext parent(root);
    // The factory has a view at index 0 alone. Asking for index 1 gives null and must not create
    // the view as a side effect, which the next line checks.
    EXPECT_EQ(factory->createView(1, &parent), nullptr);
    EXPECT_EQ(factory->getView(), nullptr) << "none before the first request";
    Veltraxon::IEditUnit* first = factory->createView(0, &parent);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory->createView(0, &parent), first) << "one view";
    // Two createView calls were made and each is paid back with a release: this one, and the one
    // after the view has been examined. The view from getView is given back separately with
    // releaseRef.
    first->release();
    UView* shown = factory->getView();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isA("PTransposeTrackView"));
    EXPECT_EQ(static_cast<PTrackView*>(shown)->getTrack(), track);
    shown->releaseRef();
    first->release();

    // Without the template (unless the program's skin was loaded already):
    // a plain row.
    UIDescription* loaded = UIWizard::instance()->peekDescription();
    if (!loaded || !loaded->findTemplate(TransposeTrackEditUnitFactory::kTemplateName))
    {
        UView* plain = factory->createControls();
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(plain->isA("PTrackControls"));
        EXPECT_FALSE(plain->isA("PTransposeTrackControls"));
        plain->releaseRef();
    }

    // A description of the test's own: merged into one an earlier test left
    // (the program's skin has both templates), the earlier ones would win.
    UIDescription* before = UIWizard::instance()->peekDescription();
    // The reference keeps the earlier description alive while the wizard is without it; it is put
    // back at the end of the test and this extra reference is released then.
    if (before) before->retain();
    UIWizard::instance()->setDescription(nullptr);
    UIWizard::instance()->parseText(
        "<skin><resources><bitmap name='TransposeTrackBackground' path='TransposeTrackBackground.png'/>"
        "</resources><templates><template name='TransposeTrackControls' size='0,0,180,24'/>"
        "<template name='TransposeInspectorView' size='0,0,120,40'/></templates></skin>");
    if (FBitmapNode* node =
            UIWizard::instance()->peekDescription()->findBitmapNode("TransposeTrackBackground"))
    {
        // The picture is made in memory and put on the node, so the bitmap's path in the skin text
        // needs no file behind it.
        Platform::Image picture;
        picture.allocate(4, 4);
        auto* bitmap = new UDIBitmap;
        bitmap->setFromImage(picture);
        node->setBitmap(bitmap);
        bitmap->release();
    }
    UView* row = factory->createControls();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isA("PTransposeTrackControls"));
    EXPECT_EQ(static_cast<PTrackControls*>(row)->getBackgroundImage(),
              UBitmap::getBitmap("TransposeTrackBackground"));
    // The comparison above would also pass if both sides were null, so the image has to be checked
    // on its own.
    EXPECT_NE(static_cast<PTrackControls*>(row)->getBackgroundImage(), nullptr);
    row->releaseRef();

    CmObject* inspector = registry->createView(track, nullptr, "Inspector View");
    ASSERT_NE(inspector, nullptr);
    // The height of 40 comes from the TransposeInspectorView template above, which shows that the
    // inspector was built from it and not from the row's template, whose height is 24.
    EXPECT_EQ(static_cast<UView*>(inspector)->getFrameRect().getHeight(), 40);
    inspector->releaseRef();
    factory->releaseRef();
    UIWizard::instance()->setDescription(before);
    if (before) before->releaseRef();
}

// The program's own header row of the transpose track binds its controls to
// the controller's values.
TEST_F(TransposeTrackTest, TheProgramsRowBindsNameMuteBoundingAndTheRootKey)
{
    std::ifstream file(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    // A local wizard takes the skin, so the shared instance and its description are left as they
    // are.
    UIWizard wizard;
    wizard.parseText(text.str().c_str());
    auto* controller = new PTransposeTrackController(track);
    IController* face = nullptr;
    ASSERT_EQ(controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    UView* row = wizard.createView(TransposeTrackEditUnitFactory::kTemplateName, face);
    // queryInterface handed out a reference of its own; it is given back once the row is built,
    // while the controller's first reference stays until the end.
    face->release();
    ASSERT_NE(row, nullptr);
    CmArray controls(8, 8);
    // The array just lists the controls. They belong to the row, which is released before the
    // array goes out of scope, so the array must not own them.
    controls.ownership = 0;
    row->findViewsOfClass("UControl", controls, true);
    std::vector<UValue*> bound;
    for (int32 i = 0; i < controls.count(); ++i)
        bound.push_back(static_cast<UControl*>(controls.at(i))->getValue());
    // Pointers are compared, not numbers: a control showing an equal value from elsewhere would
    // not count as bound.
    for (const char* name : {"name", "mute", "boundTranspose", "rootkey"})
        EXPECT_NE(std::find(bound.begin(), bound.end(), controller->getValue(name)), bound.end()) << name;
    // The row goes before the controller, because its controls point at the controller's values.
    row->releaseRef();
    controller->releaseRef();
}
