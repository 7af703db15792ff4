#pragma once
// PSelectionInfoView, the info line above an editor. It hosts the fields of
// the selected events (a PEventInfoView), the view a shown object (the range
// selection) makes of itself, or a message: "No Object Selected", "Unknown
// Object Selected" (one event of a kind without fields) or "Multiple Objects
// Selected" (several events whose kind shows no fields for several). The
// hosted view is built again only when the shown kind or number changes;
// otherwise its fields are refreshed.

#include "editors/info/pinfoview.h"

class MEvent;
class MContext;
class PEventInfoView;
class UTextDisplay;
class UView;

class PSelectionInfoView : public PInfoView
{
    CM_DECLARE_CLASS_IDENTITY(PSelectionInfoView, PInfoView)

    // Makes the info view of a shown object (the range selection's) for the
    // content area, the time in the object's own domain; null when the
    // object has none. Installed by whoever provides such views.
    using ObjectViewMaker = UView* (*)(CmObject* object, const URect& frame, const TTime& time);
    static void setObjectViewMaker(ObjectViewMaker maker);
    static ObjectViewMaker getObjectViewMaker();

    // The message fills the content area in the scheme's font 5 and colour
    // 13; the background is brush 38.
    static constexpr int32 kMessageFont = 5;
    static constexpr int32 kMessageColor = 13;
    static constexpr int32 kBackgroundBrush = 38;

    explicit PSelectionInfoView(const URect& frame);
    PSelectionInfoView(const PSelectionInfoView&) = delete;
    PSelectionInfoView& operator=(const PSelectionInfoView&) = delete;
    ~PSelectionInfoView() override;
    CmObject* clone() const override { return nullptr; }

    void setTimeDomain(const TTimeDomain& domain) override;
    bool showObject(CmObject* object, const TTime& time, bool force) override;
    void showSelection(MEventSelection* selection, MEditUnit* context) override;
    void clearInfo() override;

    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool drawBackground(const Veltraxon::Rect& area) override;

    // What the line hosts now: the fields, another view, or the message.
    UView* getHostedView() const { return hosted; }
    PEventInfoView* getEventInfoView() const;
    // The message shown, empty while a view is hosted.
    const Veltraxon::String& getMessage() const { return message; }
    MEvent* getFirstObject() const { return firstObject; }
    int32 getObjectCount() const { return objectCount; }
    // How often the hosted view was built (the tests' measure of rebuilds).
    int32 countBuilds() const { return builds; }

private:
    void removeHosted();
    void host(UView* view);
    void showMessage(const char16* text);
    void refreshFields();

    UView* hosted = nullptr;
    Veltraxon::String message;
    MEvent* firstObject = nullptr;
    MContext* firstContext = nullptr;
    int32 objectCount = -1;
    int32 builds = 0;
};
