#include "core/log.h"
bool LogOpen() { return false; }
bool LogClose() { return true; }
bool LogSection(const char*) { return true; }
