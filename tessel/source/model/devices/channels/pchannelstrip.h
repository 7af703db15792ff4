#pragma once
// Channel views and channel strips.
//
// PChannelView shows one channel: it asks the channel node for the view of its
// kind and holds it as its only child, taking that view's frame. PChannelStrip
// is the channel view of one mixer strip (kind 1000) and the controller of the
// description elements inside it: every question goes to its channel (and, for
// properties and value queries the channel does not answer, to the channel's
// notification target), except the strip's number label ("indexLabel") and the
// global record switch ("recordState", the transport device's record value).
// The strip does not hold its channel; the mixer window clears or replaces it
// before the channel goes.

#include "base/controller/icontroller.h"
#include "gui/views/uview.h"

class PDeviceNode;
class ULabel;

class PChannelView : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(PChannelView, UView)

    PChannelView() = default;
    PChannelView(const URect& size, int32 viewKind, int32 style);
    // The kind and the channel; not the content.
    PChannelView(const PChannelView& other);

    int32 getViewKind() const { return viewKind; }
    int32 getStyle() const { return style; }
    PDeviceNode* getChannel() const { return channel; }

    // ----- Virtual operation -----
    // Replaces the content by the view the node makes for the kind; a node
    // that makes none leaves the view 0 wide with its height.
    virtual void setChannel(PDeviceNode* node);

protected:
    // For views that build their content themselves: a node whose view of
    // this kind is the view itself must not be asked for it.
    void holdChannel(PDeviceNode* node) { channel = node; }

private:
    int32 viewKind = -1;
    int32 style = 0;
    PDeviceNode* channel = nullptr;
};

class PChannelStrip : public PChannelView, public IController
{
    CM_DECLARE_CLASS_NO_RECORD(PChannelStrip, PChannelView)

    static constexpr int32 kStripKind = 1000;
    static constexpr int32 kRecordTag = 4019;

    PChannelStrip(const URect& size, int32 style);
    // Points at the same index label (which neither owns).
    PChannelStrip(const PChannelStrip& other);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The index label goes with the content it lives in.
    void setChannel(PDeviceNode* node) override;

    // ----- Virtual operations, in slot order -----
    // Shows i + 1 in the index label.
    virtual void setIndex(int32 i);
    int32 getIndex() const { return index; }
    ULabel* getIndexLabel() const { return indexLabel; }

    // IController
    UView* verifyView(UView* view, FViewNode* node) override;
    UView* createSubView(FViewNode* node) override;
    // "recordState" names the transport's record switch; any other path the
    // channel's value.
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* name) override;
    tresult handleMessage(FMessage* message) override;
    void reservedControllerSlot() override {}

    // The transport device's record switch; null while there is no transport
    // device in the studio.
    static UValue* findRecordSwitch();

protected:
    // For subclasses that rebuild the strip's content themselves.
    void forgetIndexLabel() { indexLabel = nullptr; }

private:
    // The controller of the channel's notification target; null when none.
    IController* targetController();

    ULabel* indexLabel = nullptr;
    int32 index = -1;
};
