/*
 * Header row requests pass through one callback shared by the whole program; installing another
 * replaces it.
 */
#include "model/project/editunitfactory.h"

#include "base/object/fseam.h"
#include "model/project/ieditunit.h"

CM_IMPLEMENT_CLASS(EditUnitFactory, CmObject, 1);

QUIVRA_DEFINE_IID(Veltraxon::IEditUnit, "6F0E3C2A94B14D7B8C35A1E0D2F47B19");

namespace
{
EditUnitFactory::RowBuilder gRowBuilder = nullptr;
}

QUIVRA_SEAM(editUnitFactorySetRowBuilderSeam, "EditUnitFactory::setRowBuilder", "tessel_editors");

void EditUnitFactory::setRowBuilder(RowBuilder builder)
{
    // Null uninstalls the builder, and the seam then reports nothing installed.
    editUnitFactorySetRowBuilderSeam.setInstalled(builder != nullptr);
    gRowBuilder = builder;
}

UView* EditUnitFactory::buildTrackControls(const char* templateName, CmObject* controller)
{
    // Callers must handle null, the result before any builder is installed.
    return gRowBuilder ? gRowBuilder(templateName, controller) : nullptr;
}
