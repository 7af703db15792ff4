#include "model/project/editunitfactory.h"

#include "model/project/ieditunit.h"

CM_IMPLEMENT_CLASS(EditUnitFactory, CmObject, 1);

QUIVRA_DEFINE_IID(Veltraxon::IEditUnit, "6F0E3C2A94B14D7B8C35A1E0D2F47B19");

namespace
{
EditUnitFactory::RowBuilder gRowBuilder = nullptr;
}

void EditUnitFactory::setRowBuilder(RowBuilder builder)
{
    gRowBuilder = builder;
}

UView* EditUnitFactory::buildTrackControls(const char* templateName, CmObject* controller)
{
    return gRowBuilder ? gRowBuilder(templateName, controller) : nullptr;
}
