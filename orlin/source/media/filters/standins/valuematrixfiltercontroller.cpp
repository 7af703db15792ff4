/*
 * Registers the editor's class; its constructor and methods are inline.
 */
#include "media/filters/standins/valuematrixfiltercontroller.h"

CM_IMPLEMENT_CLASS(WzMedia::ValueMatrixFilterController, WzMedia::FilterEditController, 1);

namespace WzMedia
{

} // namespace WzMedia
