/*
 * Supplies the base control factory, which answers null whatever node it is given.
 */
#include "gui/application/uapplication.h"

UView* UApplication::createControl(FViewNode* /*node*/, IController* /*controller*/)
{
    return nullptr;
}
