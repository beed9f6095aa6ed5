#include "paths/file_tool.h"
