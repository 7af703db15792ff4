/*
 * Defines the interface ids under which the statistics observer and hook are queried.
 */
#include "media/statistics/iattributestatistics.h"

namespace WzMedia
{

QUIVRA_DEFINE_IID(IAttributeStatisticsObserver, "7F1D12361ED7494A8A4E97C1B8C8DCF3");
QUIVRA_DEFINE_IID(IAttributeStatisticsHook, "F6195FDB2BE64ED7BC95ECCE90A7A467");

} // namespace WzMedia
