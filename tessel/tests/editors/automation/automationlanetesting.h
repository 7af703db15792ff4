/*
 * Connects a LaneDevice to an automation node, creates the lane for tag 100 and keeps every
 * controller it fetches until TearDown. Tests add lanes with laneWith, call deliver to send
 * pending notices and messages, and read the result from menuTitles, tagOf and laneOrder. Alert
 * texts collect in asked() and get the button in answer(). TearDown delivers what is pending, then
 * releases the controllers, clears the action history, and lets go of the node, the device and at
 * last the root.
 */
#pragma once
// A track's automation as the lane controls meet it: a device with named
// parameters (and sub-devices made by the tests), its automation node under a
// project root, the lane of the first parameter and its controller, made
// through the registry as the track list makes it. Alerts answer as scripted.

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/automation/pautotrackcontroller.h"
#include "editors/automation/pparameterselection.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace AutomationLaneTesting
{

// Keeps the parameters twice: the list gives their order by index, the map finds the value by tag.
// Tags must therefore be unique within a device.
class LaneDevice : public PDeviceNode
{
public:
    using Parameters = std::vector<std::pair<int32, const char16*>>;

    // A sub-device enters the parent's children.
    LaneDevice(const char8* id, const char16* title, Parameters parameters, uint32 flags = 0,
               PDeviceNode* parent = nullptr)
        : PDeviceNode(id, title, parent), parameters(std::move(parameters))
    {
        setNodeFlags(flags);
        // The member has to be named through this, because the argument of the same name was
        // already moved from. Each parameter gets a value from 0 to 100 that carries its tag.
        for (const auto& parameter : this->parameters)
        {
            auto* value = new UIntValue(0, 100);
            value->setTag(parameter.first);
            values[parameter.first] = value;
        }
        // Comes last, when parameters and values are complete and the parent may already ask for
        // them.
        if (parent) parent->addChild(this);
    }
    // Gives back the one reference each value was created with.
    ~LaneDevice() override
    {
        for (auto& entry : values)
            entry.second->releaseRef();
    }
    int32 countParameters() override { return static_cast<int32>(parameters.size()); }
    int32 getParameterTag(int32 index) override
    {
        // An index outside the list gives -1 instead of reading past its end.
        return index >= 0 && index < countParameters() ? parameters[static_cast<size_t>(index)].first : -1;
    }
    // An unknown tag gives false and leaves out as it was. A parameter with an empty name, such as
    // 103 in the fixture, still gives true.
    bool getParameterName(int32 tag, Veltraxon::String& out) override
    {
        for (const auto& parameter : parameters)
            if (parameter.first == tag)
            {
                out = parameter.second;
                return true;
            }
        return false;
    }
    // No reference is added for the caller. An unknown tag gives null.
    UValue* getParameterByTag(int32 tag) override
    {
        auto found = values.find(tag);
        return found == values.end() ? nullptr : found->second;
    }

    Parameters parameters;
    std::map<int32, UIntValue*> values;
};

class AutomationLaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must precede the first controllerOf, which relies on the registry to make the
        // controller.
        PAutoTrackController::registerComponents();
        MAutomationRecorder::instance().reset();
        UPlatformDisplay::set(&display);
        root = new MRoot(&document);
        device = new LaneDevice("Synth", u"Synth",
                                {{100, u"Cutoff"}, {101, u"Resonance"}, {102, u"Drive"}, {103, u""}},
                                PDeviceNode::kAutomationOwner);
        node = new MAutomationNode(nullptr, PConnectionInfo("Channel"));
        node->setRoot(root);
        // The device is connected before a lane is created for one of its parameters.
        ASSERT_TRUE(node->connectDevice(device));
        lane = node->createTrackEvent(100, device);
        ASSERT_NE(lane, nullptr);
        controller = controllerOf(lane);
        ASSERT_NE(controller, nullptr);
        // The earlier presenter is kept and put back in TearDown. A missing text is recorded as an
        // empty one, so each alert adds exactly one entry.
        previousPresenter = UAlert::setPresenter(
            [](const UAlert::Request& request) -> int32
            {
                asked().push_back(request.text ? request.text : u"");
                return answer();
            });
        // Both are statics that outlive a test, so each test starts with no texts and with
        // "Cancel" as the answer.
        asked().clear();
        answer() = 2;
    }
    void TearDown() override
    {
        // Pending notices and messages go out first, while everything they may name still exists.
        deliver();
        UAlert::setPresenter(previousPresenter);
        for (PAutoTrackController* held : controllers)
            held->releaseRef();
        controllers.clear();
        // The history is emptied while node and device are still alive, since its actions may
        // refer to them.
        root->getActionHistory()->clear();
        node->resetConnections();
        node->setRoot(nullptr);
        node->releaseRef();
        device->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
        MAutomationRecorder::instance().reset();
    }

    // The lane's controller from its cache, held by the fixture.
    PAutoTrackController* controllerOf(MAutomationTrackEvent* of)
    {
        // The controller comes with a reference. It is given back at once if the class is wrong,
        // else in TearDown. Asking twice for the same lane adds two entries, each with its own
        // release.
        CmObject* made = of->getController();
        if (!made) return nullptr;
        if (!made->isA("PAutoTrackController"))
        {
            made->releaseRef();
            return nullptr;
        }
        controllers.push_back(static_cast<PAutoTrackController*>(made));
        return controllers.back();
    }
    // A lane of the node with points at the times.
    MAutomationTrackEvent* laneWith(int32 tag, std::vector<double> times, PDeviceNode* on = nullptr)
    {
        MAutomationTrackEvent* made = node->findTrackEvent(tag, on ? on : device);
        if (!made) made = node->createTrackEvent(tag, on ? on : device);
        for (double time : times)
        {
            // A write accessor per point, released at once, so none is open when the lane is
            // returned.
            MAccessor* accessor = made->getPointList()->createAccessor(MAccessor::kWrite);
            accessor->insert(new MParamEvent(time, 0.5f, false));
            accessor->releaseRef();
        }
        return made;
    }
    // The notices, then the posted messages.
    void deliver()
    {
        FDependencies::instance()->flushDeferred(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        // Handling a message can defer further notices, hence the second flush.
        FDependencies::instance()->flushDeferred(nullptr);
    }
    // The titles of the parameter menu, separators as "-".
    std::vector<std::u16string> menuTitles(PAutoTrackController* of = nullptr)
    {
        std::vector<std::u16string> titles;
        UMenu* menu = (of ? of : controller)->getParameterMenu()->getMenu();
        for (int32 i = 0; i < menu->getItemCount(); ++i)
        {
            UCommandMenuItem* item = menu->getItem(i);
            titles.push_back(item->isSeparator() ? u"-" : item->getTitle().text16());
        }
        return titles;
    }
    // The first match wins. A missing title gives -100000, far from the parameter tags used here.
    int32 tagOf(const std::u16string& title)
    {
        UMenu* menu = controller->getParameterMenu()->getMenu();
        for (int32 i = 0; i < menu->getItemCount(); ++i)
            if (menu->getItem(i)->getTitle().text16() == title) return menu->getItem(i)->getTag();
        return -100000;
    }
    // The node's lanes by tag, in order.
    std::vector<int32> laneOrder()
    {
        std::vector<int32> tags;
        for (int32 i = 0; i < node->countTrackEvents(); ++i)
            tags.push_back(node->trackEventAt(i)->getTag());
        return tags;
    }

    // Static, so that the presenter, which captures nothing, can reach the texts.
    static std::vector<std::u16string>& asked()
    {
        static std::vector<std::u16string> texts;
        return texts;
    }
    // 1 "Remove", 2 "Cancel".
    static int32& answer()
    {
        static int32 button = 2;
        return button;
    }

    Platform::HeadlessDisplay display;
    // The root is built on this document. As a member it is destroyed only after TearDown has
    // released the root.
    GDocument document;
    MRoot* root = nullptr;
    LaneDevice* device = nullptr;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    PAutoTrackController* controller = nullptr;
    std::vector<PAutoTrackController*> controllers;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace AutomationLaneTesting
