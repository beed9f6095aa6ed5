#include "config/config_file.h"
