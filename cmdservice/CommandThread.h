#ifndef CMDSERVICE_COMMANDTHREAD_H
#define CMDSERVICE_COMMANDTHREAD_H

// The command service's thread and the process-wide service instance:
// start, stop and the context the report senders use.

#include "CommandBackend.h"
#include "CommandContext.h"

// Zeroes the context and starts the service thread on `port` (the default
// port when 0 or negative), executing requests through `backend`, which must
// outlive the service. A thread still held from an earlier start is closed
// first. Returns 0, or -1 when the thread could not be created.
int CommandService_Start(int port, CommandBackend* backend);

// Stops and joins the service thread; harmless when it has ended already or
// was never started. Must not be called from the service thread.
void CommandService_Close();

// True from a successful start until the thread has ended (a failed socket
// or bind ends it at once) or was closed. Main thread only.
bool CommandService_IsRunning();

// The service context (for the report senders and tests).
CommandContext* CommandService_Context();

// True while the service thread is receiving requests.
bool CommandService_IsListening();

#endif  // CMDSERVICE_COMMANDTHREAD_H
