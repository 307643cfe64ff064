// Start-up and shut-down of the whole system.
#pragma once

bool InitSystem();
bool ExitSystem();
