// Random numbers for effects and behaviour. Every call reseeds the runtime's generator from the
// millisecond clock plus a counter, then takes the first value of that fresh sequence.
#pragma once

// min … max, both ends inclusive; a max below min gives min.
int RandomInt(int min, int max);
// min … max in steps of 0.001 (both ends truncated to thousandths).
float RandomFloat(float min, float max);

// Puts the counter back to the start of a run (tests run the program repeatedly).
// Nothing in the game calls it.
void ResetRandom();
