#pragma once
// PEditUnitController, the controller of one lane of an editor with a time
// axis. Its edit controller (a PTimeEditController) asks it for the views it
// builds into the editor's frame, for the range of its content, for a zoom
// anchor and for a mapping between transport time and the lane's own time;
// this class answers all of them with neutral defaults, the lanes of the
// editors replace them. It keeps the lane's editing mode and offers the GUI
// description "editingMode" and the element "TimeScale".

#include "gui/editing/geditunitcontroller.h"

#include <vector>

class FViewNode;
class PTimeView;
class TTime;
class UIntValue;

class PEditUnitController : public GEditUnitController
{
    CM_DECLARE_CLASS_IDENTITY(PEditUnitController, GEditUnitController)

    // Unit flags.
    static constexpr int32 kNoLinearModes = 1;
    static constexpr int32 kOwnView = 2;
    static constexpr int32 kRulerUnit = 4;

    PEditUnitController();
    PEditUnitController(const PEditUnitController& other);
    PEditUnitController& operator=(const PEditUnitController&) = delete;
    ~PEditUnitController() override;
    CmObject* clone() const override { return new PEditUnitController(*this); }

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    UValue* findValue(const char8* name) override;
    UView* createView(const char8* name, FViewNode* node) override;
    CmObject* queryValue(const char8* name) override { return findSubController(name); }
    void setActive(bool state) override;
    bool makeActive() override;
    // The viewer joins the unit; a time view of a time edit controller's
    // unit takes the controller's scale, cursor and mouse time.
    void addViewer(GViewer* viewer) override;

    // ----- Added operations, in slot order -----
    virtual UView* createWorkView(const Veltraxon::Rect& rect, int32 insetLeft, int32 rightX);
    virtual UView* createTopLeftView(const Veltraxon::Rect&) { return nullptr; }
    virtual UView* createBottomLeftView(const Veltraxon::Rect&) { return nullptr; }
    virtual UView* createTopRightView(const Veltraxon::Rect&) { return nullptr; }
    virtual UView* createBottomRightView(const Veltraxon::Rect&) { return nullptr; }
    virtual UView* createOverview(const Veltraxon::Rect&, bool& /*alwaysShown*/) { return nullptr; }
    virtual int32 getInsetLeft() { return 0; }
    virtual int32 getInsetRight() { return 0; }
    virtual int32 reservedExtent() { return 100; }
    virtual void applyInsets(int32 dLeft, int32 dRight);
    virtual void loadDefaultsHook() {}
    virtual void saveDefaultsHook() {}
    virtual bool getContentStart(TTime& time);
    virtual bool getContentEnd(TTime& time);
    virtual bool getZoomAnchor(TTime&) { return false; }
    virtual UView* createViewFromNode(FViewNode* node);
    virtual CmObject* findSubController(const char8* name);
    virtual bool mapsTransportTime() { return false; }
    virtual bool isTimeMappingSuspended() { return false; }
    virtual void mapTransportTime(const TTime& in, TTime& out);
    virtual void unmapTime(const TTime& in, TTime& out);
    virtual PEditUnitController* setEditingMode(int32 mode);

    int32 getUnitFlags() const { return unitFlags; }
    void setUnitFlags(int32 bits) { unitFlags = bits; }
    int32 getEditingMode() const { return editingMode; }
    UIntValue* getEditingModeValue() const { return editingModeValue; }
    // The time views among the unit's viewers.
    void collectTimeViews(std::vector<PTimeView*>& out) const;

private:
    int32 unitFlags = 0;
    int32 editingMode = 0;
    UIntValue* editingModeValue = nullptr;
};
