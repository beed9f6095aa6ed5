#include "startup/startup.h"
