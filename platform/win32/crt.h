// The Windows C runtime's pseudo-random numbers. The game's randomness depends on this exact
// sequence, so it calls this pair and never the host C library's rand.
#pragma once

#define WIN32_RAND_MAX 32767

// The next value of the sequence, 0 to WIN32_RAND_MAX.
int win32_rand();
// Starts the sequence again from seed; before any call the seed is 1.
void win32_srand(unsigned seed);
