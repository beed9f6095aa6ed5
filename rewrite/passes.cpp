#include "rewrite/passes.h"
