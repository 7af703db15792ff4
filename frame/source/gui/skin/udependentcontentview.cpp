/*
 * Keeps one child view built from a named template in step with a watched object. The first
 * constructor and change message 1 both end in rebuildContent, which drops the old child, asks the
 * wizard for a new one and fits this view around it. When nothing can be built, the view collapses
 * to an empty rect.
 */
#include "gui/skin/udependentcontentview.h"

#include "base/controller/icontroller.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"

UDependentContentView::UDependentContentView(const Veltraxon::Rect& frame, CmObject* watched,
                                             const char* name, UIWizard* wizard, const char* section,
                                             IController* given)
    : UView(frame), controller(given), description(wizard), sectionName(section ? section : ""), templateName(name ? name : "")
{
    watch(watched);
    // The subject must be set by now, since the rebuild asks it for its controller interface.
    rebuildContent();
}

UDependentContentView::UDependentContentView(UBaseView* wrapped, CmObject* watched)
    : UView(wrapped ? Veltraxon::Rect(wrapped->getFrameRect()) : Veltraxon::Rect())
{
    watch(watched);
    if (!wrapped) return;
    // Kept so that message 1 can rebuild by name; description stays null here, so the
    // application's wizard does it.
    templateName = wrapped->getTemplateName();
    content = wrapped;
    // Read before the wrapped view's own attachment is overwritten below.
    setAttachment(uint16(wrapped->getAttachment()));
    const URect& place = wrapped->getFrameRect();
    wrapped->setFrameRect(Veltraxon::Rect(0, 0, place.getWidth(), place.getHeight()), false);
    wrapped->setAttachment(kAttachAll);
    addView(wrapped);
    sizeToFit(0, 0);
}

UDependentContentView::~UDependentContentView()
{
    if (subject)
    {
        subject->removeDependent(this);
        subject->releaseRef();
    }
}

void UDependentContentView::watch(CmObject* newSubject)
{
    subject = newSubject;
    if (!subject) return;
    subject->retain();
    subject->addDependent(this);
}

void UDependentContentView::update(CmObject* sender, int32 message)
{
    if (!sender || sender != subject) return;
    if (message == 1) rebuildContent();
    if (message == 2)
    {
        // Going away: its reference means nothing any more and it may not
        // be called again.
        subject->removeDependent(this);
        subject = nullptr;
        controller = nullptr;
    }
}

void UDependentContentView::rebuildContent()
{
    URect oldPlace;
    const bool hadContent = content != nullptr;
    if (content)
    {
        oldPlace = content->getFrameRect();
        UView* old = content;
        content = nullptr;
        removeView(old);
        old->releaseRef();
    }
    UIWizard* source = description ? description : UIWizard::instance();
    // With a section there is no source, so the old content goes and nothing replaces it.
    if (!sectionName.isEmpty()) source = nullptr;
    if (source && !templateName.isEmpty())
    {
        IController* own = nullptr;
        if (subject && subject->queryInterface(IController::iid, reinterpret_cast<void**>(&own)) !=
                           Veltraxon::kResultOk)
            own = nullptr;
        content = source->createView(templateName.text8(), own ? own : controller);
        if (own) own->release();
    }
    if (content)
    {
        URect place;
        content->getLocalRect(place);
        // A rebuilt child keeps the old position but takes its own size: 40 by 20 after a child at
        // (5, 8) gives (5, 8, 45, 28).
        if (hadContent) place.offset(oldPlace.left, oldPlace.top);
        content->setFrameRect(place, true);
        addView(content);
        sizeToFit(0, 0);
        return;
    }
    const URect& frame = getFrameRect();
    // Position is kept while the size goes to zero: (10, 20, 110, 60) becomes (10, 20, 10, 20).
    const Veltraxon::Rect empty(frame.left, frame.top, frame.left, frame.top);
    if (empty == frame) return;
    if (UView* above = getParent())
        above->setChildFrame(this, empty, isVisible());
    else
        setFrameRect(empty, false);
}
