#pragma once
// A view whose one child is built from a template of the GUI description and
// built again, in the same place, whenever a subject object reports a change
// (1): where the controls to show depend on a model object's state. The
// subject is held and watched; it is also the controller the template is
// built for when it is one, else the controller given (not held). A subject
// that goes away (2) is let go of and the content stays as it is.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class IController;
class UBaseView;
class UIWizard;

class UDependentContentView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UDependentContentView, UView)

    // Builds the template of `description` (null: the application's) at
    // once. A section names a sub-description of it, which the descriptions
    // of this program do not have: a view with one builds nothing.
    UDependentContentView(const Veltraxon::Rect& frame, CmObject* subject, const char* templateName,
                          UIWizard* description, const char* sectionName, IController* controller = nullptr);
    // Wraps a view built from a template: it moves to (0, 0) inside this view,
    // which takes its place and its attachment, and follows this view's size.
    UDependentContentView(UBaseView* content, CmObject* subject);
    UDependentContentView(const UDependentContentView&) = delete;
    UDependentContentView& operator=(const UDependentContentView&) = delete;
    ~UDependentContentView() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // Throws the content away and builds it again.
    void rebuildContent();
    UView* getContent() const { return content; }
    CmObject* getSubject() const { return subject; }
    const Veltraxon::String& getTemplateName() const { return templateName; }

private:
    void watch(CmObject* newSubject);

    CmObject* subject = nullptr;
    IController* controller = nullptr;
    UIWizard* description = nullptr;
    Veltraxon::String sectionName;
    Veltraxon::String templateName;
    UView* content = nullptr;
};
