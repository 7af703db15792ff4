#include "model/interfaces/iplayorder.h"

QUIVRA_DEFINE_IID(IPlayOrder, "73D759D9817B480B97655802C538FBD3");
