#pragma once
// What the window tests share: a headless display installed for the test, a
// controller that records the messages it hears and answers as told, and a
// close observer that records whom it was told about.

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace WindowTesting
{

class RecordingController : public CmObject, public IController
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (obj && Veltraxon::iidEqual(iid, IController::iid))
        {
            addRef();
            *obj = static_cast<IController*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult handleMessage(FMessage* message) override
    {
        std::string name = message->getName();
        heard.push_back(name);
        if (onMessage) onMessage(*message);
        auto found = answers.find(name);
        return found == answers.end() ? 0 : found->second;
    }
    UValue* getValue(const char8*) override { return nullptr; }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8* name) override
    {
        auto found = values.find(name ? name : "");
        return found == values.end() ? nullptr : found->second;
    }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

    int32 count(const std::string& name) const
    {
        int32 n = 0;
        for (const std::string& each : heard)
            n += each == name;
        return n;
    }

    std::vector<std::string> heard;
    std::map<std::string, int32> answers;
    std::map<std::string, CmObject*> values;
    std::function<void(FMessage&)> onMessage;
};

class Observer : public Veltraxon::ICloseWindowNotification
{
public:
    Observer(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void windowClosed(Veltraxon::IWindow* window) override
    {
        log.push_back(name);
        if (removeSelf) window->removeCloseNotification(this);
    }

    std::vector<std::string>& log;
    std::string name;
    bool removeSelf = false;
};

class WindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        savedArea = UDesktop::getWorkArea();
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    }
    void TearDown() override
    {
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        // A test may give a work area of its own (110 x 200 for a tool box):
        // windows of later tests would be pulled into it.
        UDesktop::setWorkArea(savedArea);
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    URect savedArea;
};

// A platform record for the window, as the display hands it on: presses and
// releases with the primary button.
inline Platform::DisplayEvent record(Platform::DisplayEventKind kind, UWindow* window, int32_t x = 0,
                                     int32_t y = 0)
{
    Platform::DisplayEvent event;
    event.kind = kind;
    event.window = window ? window->getPlatformWindow() : 0;
    event.x = x;
    event.y = y;
    if (kind == Platform::DisplayEventKind::kButtonPress ||
        kind == Platform::DisplayEventKind::kButtonRelease)
        event.button = 1;
    return event;
}

} // namespace WindowTesting
