// LinearRamp is header-only; this unit keeps the engine library non-empty while parts of it are header-only.
#include "LinearRamp.h"
