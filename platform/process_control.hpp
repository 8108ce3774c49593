#pragma once

namespace qvo {

// Asks the loop to end at the end of its pass on SIGINT, SIGTERM and SIGHUP, save those the
// parent left ignored (on Windows: console close, log-off and shutdown).
void InstallStopHandlers();
bool StopRequested();
void RequestStop();

// Waits, returning early when a stop is requested.
void SleepMilliseconds(int milliseconds);

bool StandardOutputIsTerminal();

}  // namespace qvo
