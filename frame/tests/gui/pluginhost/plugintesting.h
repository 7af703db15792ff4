/*
 * Offers the host fake plug-in objects and keeps what the host did with them in public fields for
 * the test to read. A test puts raw pointers to parameters and sub-controllers into the controller
 * object, which hands them out by name, and sets fields that decide which interfaces its
 * queryInterface admits to. Where one object needs several interfaces, small nested objects
 * forward identity and reference counting to their owner. The plug-in objects and the outside
 * controller start at one reference and do not delete themselves at zero, so the test decides
 * their lifetime and can still read the counts afterwards.
 */
#pragma once
// Plug-in sides for the plug-in controller tests: parameters with and
// without the value interface, a plug-in controller object whose interfaces
// the test switches on and off, editor view objects of either generation,
// frames that only mark what they were made for, and a recording outside
// controller.

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/imessage.h"
#include "base/object/cmuid.h"
#include "base/archive/fattributes.h"
#include "base/values/uplugtarget.h"
#include "base/values/uvalue.h"
#include "gui/commands/iactionmanager.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/iplugview.h"
#include "gui/views/uview.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PluginTesting
{

using namespace Veltraxon;

// A parameter with only its own six operations.
class PlainParameter : public IParameterOperations
{
public:
    // Admits only to its identity, so a host that asks for the value interface is refused and has
    // to make do with the basic operations. A successful answer adds a reference, which the caller
    // has to release.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IParameter*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // Nothing is deleted at zero. After balanced use by the host the count is back at 1.
    uint32 release() override { return uint32(--references); }
    tresult getText(char16* out) override
    {
        // The host's buffer holds 512 characters.
        const size_t n = std::min<size_t>(text.size(), 511);
        std::copy(text.begin(), text.begin() + long(n), out);
        out[n] = 0;
        return kResultOk;
    }
    // Only the call is noted; the text is not parsed and the value stays as it was.
    tresult fromString(const char16*) override
    {
        calls.push_back("fromString");
        return kResultOk;
    }
    int32 getIntValue() override { return value; }
    // Stores the number without limiting it to 0 to 10, so a test sees just what the host sent. A
    // call with 7 is noted as "editValue 7".
    tresult editValue(int32 v) override
    {
        calls.push_back("editValue " + std::to_string(v));
        value = v;
        return kResultOk;
    }
    int32 getIntMin() override { return 0; }
    int32 getIntMax() override { return 10; }

    int references = 1;
    int32 value = 0;
    std::u16string text = u"plain";
    std::vector<std::string> calls;
};

// A parameter with the value interface, a controller link and a notice switch.
class FullParameter : public IValue2
{
public:
    // Queries and counting go to the parameter, so a host reaches the same set of interfaces from
    // either object and all references add up in one count.
    class Link : public IParameterControllerLink
    {
    public:
        explicit Link(FullParameter& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        // Counts up here and down in removeController, so links shows whether the host balanced
        // the two. The pointer is kept without a reference of its own.
        tresult addController(IPlugController* controller) override
        {
            ++owner.links;
            owner.controller = controller;
            return kResultOk;
        }
        // The argument is not compared with the stored controller; a removal clears the link
        // whoever asks for it.
        tresult removeController(IPlugController*) override
        {
            --owner.links;
            owner.controller = nullptr;
            return kResultOk;
        }
        FullParameter& owner;
    };
    class Notification : public IParameterNotification
    {
    public:
        explicit Notification(FullParameter& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        tresult reservedNotificationSlot0() override { return kResultFalse; }
        tresult reservedNotificationSlot1() override { return kResultFalse; }
        // Counts calls of kind 1 whether they switch on or off, so switching on and then off again
        // counts 2.
        tresult setNotification(int32 kind, bool enabled) override
        {
            if (kind == 1) ++owner.notificationCalls;
            (void)enabled;
            return kResultOk;
        }
        FullParameter& owner;
    };

    // Each branch converts to the very interface that was asked for before the pointer becomes
    // void, because the caller will cast it straight back to that type. The nested objects lie at
    // other addresses than the parameter itself.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, kIValueIid.toTUID()))
            *obj = static_cast<IValue2*>(this);
        else if (iidEqual(iid, IParameterControllerLink::iid.toTUID()))
            *obj = static_cast<IParameterControllerLink*>(&link);
        else if (iidEqual(iid, IParameterNotification::iid.toTUID()))
            *obj = static_cast<IParameterNotification*>(&notification);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // One reference on the parameter, whichever of its interfaces was handed out.
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    // Always gives an empty text. The text field can be seen only through getTextBuffer, so a test
    // can tell which of the two calls the host used.
    tresult getText(char16* out) override
    {
        out[0] = 0;
        return kResultOk;
    }
    tresult fromString(const char16*) override { return kResultOk; }
    int32 getIntValue() override { return value; }
    // Notes the call but leaves the value alone, unlike the plain parameter. Only the set calls
    // for an integer or a normalized value change it.
    tresult editValue(int32 v) override
    {
        calls.push_back("editValue " + std::to_string(v));
        return kResultOk;
    }
    int32 getIntMin() override { return min; }
    int32 getIntMax() override { return 100; }
    tresult setPlugController(IPlugController*, int32) override { return kResultOk; }
    int32 getValueType() override { return 0; }
    int32 getTag() override { return 0; }
    tresult setNotifyEnabled(bool state) override
    {
        notifying = state;
        return kResultOk;
    }
    tresult setEnabled(bool) override { return kResultOk; }
    bool isEnabled() override { return true; }
    tresult setEditing(bool state) override
    {
        editing = state;
        return kResultOk;
    }
    bool getEditing() override { return editing; }
    // Works in two steps. Without a buffer it reports the length, terminator not included; with
    // one, size is the room including the terminator. For a text of 5 characters it reports 5, and
    // a buffer of 6 then receives all of it, while one of 5 receives 4 and the zero.
    tresult getTextBuffer(char16* buffer, int32* size) override
    {
        if (!buffer)
        {
            *size = int32(text.size());
            return kResultOk;
        }
        const size_t n = std::min<size_t>(text.size(), size_t(*size - 1));
        std::copy(text.begin(), text.begin() + long(n), buffer);
        buffer[n] = 0;
        return kResultOk;
    }
    tresult setText(const char16*, bool) override { return kResultOk; }
    // The signal flag becomes the last digit of the note: 5 with a signal gives "setIntValue 5 1".
    // Neither limit is applied.
    tresult setIntValue(int32 v, bool signal) override
    {
        calls.push_back("setIntValue " + std::to_string(v) + (signal ? " 1" : " 0"));
        value = v;
        return kResultOk;
    }
    // Moves only the integer minimum. The float minimum and the normalized scale stay based on 0
    // to 100.
    tresult setIntMin(int32 v) override
    {
        min = v;
        return kResultOk;
    }
    tresult setIntMax(int32) override { return kResultOk; }
    float getFloatValue() override { return float(value); }
    tresult setFloatValue(float, bool) override { return kResultOk; }
    float getFloatMin() override { return 0; }
    float getFloatMax() override { return 100; }
    tresult setFloatMin(float) override { return kResultOk; }
    tresult setFloatMax(float) override { return kResultOk; }
    float getNormalized() override { return float(value) / 100.0f; }
    // Scales to 0 to 100 and adds a half, so that cutting off the fraction rounds to the nearest
    // number: 0.256 gives 25.6, then 26.1, and 26 is stored. The note holds this rounded number,
    // not the fraction passed in.
    tresult setNormalizedValue(float normalized, bool signal) override
    {
        value = int32(normalized * 100.0f + 0.5f);
        calls.push_back("setNormalizedValue " + std::to_string(value) + (signal ? " 1" : " 0"));
        return kResultOk;
    }
    FUnknown* getController() override { return nullptr; }
    bool resetToDefault() override { return false; }
    bool setDefaultValue(float) override { return false; }
    bool getDefaultValue(float&) override { return false; }
    bool getState(int32) override { return false; }
    tresult setState(int32, bool) override { return kResultOk; }

    int references = 1;
    int32 value = 0;
    int32 min = 0;
    bool editing = false;
    // Starts as true, so that a host which turns notices off leaves a visible trace.
    bool notifying = true;
    int notificationCalls = 0;
    int links = 0;
    IPlugController* controller = nullptr;
    std::u16string text;
    std::vector<std::string> calls;
    // Both nested objects keep a reference to this parameter. A copied parameter would carry
    // objects that still refer to the first one, so hand parameters around by pointer.
    Link link{*this};
    Notification notification{*this};
};

// An editor view object answering the old interface, the current one, or
// neither (only its identity).
class FakeEditor : public FUnknown
{
public:
    // The two flags are independent: with both false only the identity query succeeds, with both
    // true either generation does.
    FakeEditor(bool old, bool current) : old(old), current(current) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Whichever interface is asked for, the object behind the pointer has only the three basic
        // operations. It serves to show which generation the host picks, not to take calls to view
        // operations.
        if (iidEqual(iid, FUnknown::iid) || (old && iidEqual(iid, IPlugViewObsolete::iid.toTUID())) ||
            (current && iidEqual(iid, kIPlugViewIid.toTUID())))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    FUnknown* unknown() { return this; }
    bool old, current;
    int references = 1;
};

// A frame that marks what it was made for; it holds the editor as a frame does.
class MarkerView : public UView
{
public:
    // A null title is kept as an empty one, so a test can compare titles without checking for null
    // first.
    MarkerView(const Veltraxon::Rect& frame, std::string kind, FUnknown* editor, const char16* title)
        : UView(frame), kind(std::move(kind)), editor(editor), title(title ? title : u"")
    {
        // Raises the editor's count by one for as long as the frame lives. The destructor gives it
        // back, so the editor has to outlive the frame.
        if (editor) editor->addRef();
    }
    ~MarkerView() override
    {
        if (editor) editor->release();
    }
    std::string kind;
    FUnknown* editor;
    std::u16string title;
};

// Counts the change notices it hears.
class NoticeCounter : public CmObject
{
public:
    // The sender is ignored, so one counter can listen to several values and adds up their
    // changes. Other notice codes are not counted.
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++notices;
    }
    using CmObject::update;
    int notices = 0;
};

// An outside controller: records messages, answers one value, the property
// "yes", and makes a "parent" marker for every node.
class RecordingController : public IController
{
public:
    // Refuses every interface, even its own identity, so a host gets nothing further from it by
    // querying.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    tresult handleMessage(FMessage* message) override
    {
        // A message without a name is noted as an empty text, so the length of the list still
        // equals the number of messages.
        messages.push_back(message->getName() ? message->getName() : "");
        return kResultOk;
    }
    // The name is ignored: whatever is asked for, the answer is the one value set by the test, or
    // null by default.
    UValue* getValue(const char8*) override { return value; }
    bool hasProperty(const char8* name) override { return std::string(name) == "yes"; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    // Makes a new marker at each call and keeps no pointer to it, so the caller takes it over.
    UView* createSubView(FViewNode*) override { return new MarkerView(Veltraxon::Rect(0, 0, 1, 1), "parent", nullptr, nullptr); }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}

    int references = 1;
    UValue* value = nullptr;
    std::vector<std::string> messages;
};

// The plug-in's controller object. Its interfaces are faces of their own
// (several share slot names); the test turns groups of them on and off.
class PlugControllerObject : public IPlugController
{
public:
    // Base of the interface objects below. They are separate because some interfaces share a
    // function with the same name and arguments, such as createView in both view factories; one
    // class deriving from both would have a single override for the two, and a test could not tell
    // which was called.
    template <class Interface>
    struct Face : Interface
    {
        explicit Face(PlugControllerObject& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        PlugControllerObject& owner;
    };
    struct Conditions : Face<IPlugConditionTest>
    {
        using Face::Face;
        tresult testCondition(const char8* name) override { return owner.condition(name); }
    };
    struct ViewFactory : Face<IPlugViewFactory>
    {
        using Face::Face;
        // Passes no node to makeView and does not look at what the view pointer held. The result
        // is kResultOk even when nothing was made, so the host has to check the pointer for null.
        tresult createView(const char8*, Qeb::ViewRect*, FUnknown** view) override
        {
            *view = owner.makeView ? owner.makeView(nullptr) : nullptr;
            return kResultOk;
        }
        tresult testCondition(const char8* name) override { return owner.condition(name); }
    };
    struct NodeFactory : Face<IPlugViewNodeFactory>
    {
        using Face::Face;
        tresult createView(const char8*, Qeb::ViewRect*, FUnknown** view) override
        {
            // The pointer works both ways: on entry it holds the node object, on return the view.
            // The entry is saved here because the answer overwrites it below, and makeView still
            // needs it.
            FUnknown* entry = *view;
            void* node = nullptr;
            if (entry && entry->queryInterface(IViewNode::iid.toTUID(), &node) == kResultOk && node)
            {
                const char16* name = static_cast<IViewNode*>(node)->getName();
                owner.nodeNameSeen.clear();
                // Cuts each character down to one byte, which suits plain ASCII names. A null name
                // leaves the text empty.
                for (const char16* c = name; c && *c; ++c)
                    owner.nodeNameSeen += char(*c);
                // Gives back the reference that the successful query added.
                static_cast<IViewNode*>(node)->release();
            }
            *view = owner.makeView ? owner.makeView(entry) : nullptr;
            return kResultOk;
        }
    };
    struct Commands : Face<ICommandHandler>
    {
        using Face::Face;
        // A trial call is marked in the list: "Edit" and "Copy" with checkOnly give "Edit/Copy
        // test", the real call "Edit/Copy". Both return the answer set by the test.
        tresult handleCommand(const char8* category, const char8* name, bool checkOnly) override
        {
            owner.commands.push_back(std::string(category) + "/" + name + (checkOnly ? " test" : ""));
            return owner.answer;
        }
    };
    struct Apply : Face<IPlugApplyHandler>
    {
        using Face::Face;
        tresult apply() override { return owner.answer; }
    };
    struct Selection : Face<IMessageReceiver>
    {
        using Face::Face;
        tresult receiveMessage(IMessage*) override
        {
            ++owner.selections;
            return kResultOk;
        }
    };
    struct Persistence : Face<IStorable>
    {
        using Face::Face;
        tresult getClassUID(TUID classId) override
        {
            const uint8 bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                     0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF};
            std::copy(bytes, bytes + 16, reinterpret_cast<uint8*>(classId));
            return kResultOk;
        }
        // A failing store returns before anything is written, so the attributes stay as they were.
        tresult storeState(IAttributes* attributes) override
        {
            if (owner.failStore) return kResultFalse;
            return attributes->setBinaryBlock("state", &owner.state, sizeof(owner.state), true);
        }
        tresult restoreState(IAttributes* attributes) override
        {
            // Takes the size from the same field as storing does, so the two stay in step if its
            // type changes. The result of the read is passed on as it is.
            return attributes->getBinaryBlock("state", &owner.state, sizeof(owner.state));
        }
    };
    struct SubControllers : Face<IPlugSubControllerProvider>
    {
        using Face::Face;
        // Counts the request before the lookup, so unknown names count too. A miss leaves the
        // output pointer untouched; a hit adds a reference to the sub-controller for the caller to
        // release.
        tresult getSubController(const char8* name, FUnknown** controller) override
        {
            ++owner.subControllerAsks;
            auto found = owner.subControllers.find(name);
            if (found == owner.subControllers.end()) return kResultFalse;
            *controller = found->second->face();
            (*controller)->addRef();
            return kResultOk;
        }
    };

    // Reads the fields at each query, so a test can switch interfaces between two calls.
    // Conditions are offered directly if the list is not empty. With conditionsThroughFactory they
    // can be reached only through the plain view factory, which then answers even when viewFactory
    // is not 2; together with viewFactory 1, both factories are offered.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        FUnknown* answer = nullptr;
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPlugController::iid.toTUID()))
            answer = static_cast<IPlugController*>(this);
        else if (iidEqual(iid, IPlugConditionTest::iid.toTUID()) && !conditionsThroughFactory && !conditions.empty())
            answer = &conditionFace;
        else if (iidEqual(iid, IPlugViewFactory::iid.toTUID()) && (viewFactory == 2 || conditionsThroughFactory))
            answer = &viewFactoryFace;
        else if (iidEqual(iid, IPlugViewNodeFactory::iid.toTUID()) && viewFactory == 1)
            answer = &nodeFactoryFace;
        else if (iidEqual(iid, ICommandHandler::iid.toTUID()) && commandInterfaces)
            answer = &commandFace;
        else if (iidEqual(iid, IPlugApplyHandler::iid.toTUID()) && commandInterfaces)
            answer = &applyFace;
        else if (iidEqual(iid, IMessageReceiver::iid.toTUID()) && commandInterfaces)
            answer = &selectionFace;
        else if (iidEqual(iid, IStorable::iid.toTUID()) && persistence)
            answer = &persistenceFace;
        else if (iidEqual(iid, IPlugSubControllerProvider::iid.toTUID()) && !subControllers.empty())
            answer = &subControllerFace;
        *obj = answer;
        if (!answer) return kNoInterface;
        // The count is that of the controller, whichever interface object was handed out.
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }
    // A null name is looked up as an empty one. No reference is added to the parameter handed out,
    // and an entry that holds null is reported like a missing name.
    tresult getParameter(const char8* name, IParameter** parameter) override
    {
        auto found = parameters.find(name ? name : "");
        *parameter = found == parameters.end() ? nullptr : found->second;
        return *parameter ? kResultOk : kResultFalse;
    }
    tresult valueChanged(IValue2*, int32) override { return kResultOk; }

    FUnknown* face() { return static_cast<IPlugController*>(this); }
    // The first entry with the name wins, so a later duplicate has no effect. An unknown name
    // gives kResultFalse.
    tresult condition(const char8* name)
    {
        for (auto& [key, answer] : conditions)
            if (key == name) return answer;
        return kResultFalse;
    }

    int references = 1;
    // Pointers only: the test owns the parameters and has to keep them alive while the host uses
    // this object.
    std::map<std::string, IParameter*> parameters;
    std::vector<std::pair<std::string, tresult>> conditions;
    bool conditionsThroughFactory = false;
    // 1 offers the factory that receives the view node, 2 the plain one, and 0 neither by itself.
    int viewFactory = 0;
    // Left empty, both factories hand out a null view. The argument is the node object from the
    // node factory and null from the plain one.
    std::function<FUnknown*(FUnknown*)> makeView;
    std::string nodeNameSeen;
    bool commandInterfaces = false;
    // Shared by the command and the apply interface, so changing it affects both.
    tresult answer = kResultOk;
    std::vector<std::string> commands;
    int selections = 0;
    bool persistence = false;
    bool failStore = false;
    int32 state = 0;
    // Not owned. The provider interface is offered only while this map has an entry, so with an
    // empty map the host never gets as far as asking for a name.
    std::map<std::string, PlugControllerObject*> subControllers;
    int subControllerAsks = 0;
    // These objects refer back to this controller, so it must not be copied: the interface objects
    // of a copy would still report to the first one.
    Conditions conditionFace{*this};
    ViewFactory viewFactoryFace{*this};
    NodeFactory nodeFactoryFace{*this};
    Commands commandFace{*this};
    Apply applyFace{*this};
    Selection selectionFace{*this};
    Persistence persistenceFace{*this};
    SubControllers subControllerFace{*this};
};

} // namespace PluginTesting
