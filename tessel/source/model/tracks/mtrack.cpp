#include "model/tracks/mtrack.h"
