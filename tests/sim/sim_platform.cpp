#include "sim/sim_platform.h"
