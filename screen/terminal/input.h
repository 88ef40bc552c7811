// The terminal's waits for input: the signals' reports through their pipe,
// and the bytes typed, which go where the byte display takes them.
#pragma once

#include <cstdint>

// Empties the pipe that the signal handlers wake the waits through.
void DrainWakePipe();
// Reads what standard input holds after the bytes not yet decoded; its
// end or a failure ends the program. Without a controlling terminal, a
// Ctrl-C among them is the break key at once, as its signal would be.
void ReadTypedBytes();
// Waits at most ns (ns < 0: as long as it takes) for a signal's report,
// and where keysToo for typed bytes, which it reads; false when the time
// ran out. A failed wait ends the program. Without a controlling terminal
// the bytes typed are read in every wait, for the break key among them.
bool PollInput(int64_t ns, bool keysToo);
