// SIGTERM, SIGINT and SIGHUP end the reader as closing its window does: the session is
// written and the temporary folder of the run is removed, instead of the process
// dying on the spot and leaving them behind.
#pragma once

#include <functional>

// onSignal runs on the user-interface thread, once per signal received.
void QuitOnSignals(std::function<void()> onSignal);
