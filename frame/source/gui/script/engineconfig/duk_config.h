// The script engine's configuration: Debian's own, plus what the host needs.
//
// Debian builds the library without an execution-time check, so a script
// could hold the GUI thread for ever. The engine is therefore compiled from
// the source the package ships, with the interrupt counter and the time
// check on (the engine context answers it), and with C++ exceptions in place
// of longjmp, so that an error raised inside a host call unwinds it properly.
#ifndef QUIVRA_SCRIPT_ENGINE_CONFIG_H
#define QUIVRA_SCRIPT_ENGINE_CONFIG_H

#include_next <duk_config.h>

#define DUK_USE_INTERRUPT_COUNTER
int quivraScriptTimedOut(void* heapData);
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) quivraScriptTimedOut(udata)

#if defined(__cplusplus)
#define DUK_USE_CPP_EXCEPTIONS
#include <exception>
#include <stdexcept>
#endif

#endif
