/*
 * Turns the notices a value sends its controller into calls on a borrowed plug-in controller.
 * `update` passes on edits, and `notify` passes on the two gesture messages. The edit interface is
 * queried for each gesture and released straight after it, so the target pointer is the one thing
 * kept between calls.
 */
#include "base/values/uplugtarget.h"

#include "base/messages/fmessage.h"
#include "base/object/iids.h"
#include "base/values/uvalue.h"

#include <cstring>

constinit const Veltraxon::FUID Veltraxon::IPlugController::iid = Veltraxon::kIPlugControllerIid;
constinit const Veltraxon::FUID Veltraxon::IPlugEditNotify::iid = Veltraxon::kIPlugEditNotifyIid;

void UPlugTarget::update(CmObject* sender, int32 /*code*/)
{
    if (!target || !sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    target->valueChanged(value->asInterface(), value->getTag());
}

bool UPlugTarget::notify(FMessage& message)
{
    const char8* name = message.getName();
    const bool begin = name && std::strcmp(name, "BeginEdit") == 0;
    if (!begin && !(name && std::strcmp(name, "EndEdit") == 0)) return false;
    CmObject* object = message.getObject("Value");
    // The name matched, so the message counts as handled even when there is nobody to tell.
    if (!target || !object || !object->isA("UValue")) return true;
    void* edit = nullptr;
    if (target->queryInterface(Veltraxon::IPlugEditNotify::iid, &edit) != Veltraxon::kResultOk || !edit)
        return true;
    auto* notifier = static_cast<Veltraxon::IPlugEditNotify*>(edit);
    Veltraxon::IValue2* face = static_cast<UValue*>(object)->asInterface();
    if (begin)
        notifier->beginEdit(face);
    else
        notifier->endEdit(face);
    notifier->release();
    return true;
}
