#pragma once
// The four managed records, made once by start-up in this order and alive
// until the process ends. They are the only state shared between threads;
// each guards its own fields, and no code holds two of their locks.

#include "assistant/assistant_state.h"
#include "export/export_engine_state.h"
#include "lib/app_exit_state.h"
#include "lib/pending_open.h"

namespace brin::lib {

struct ManagedState {
    PendingOpen pending_open;
    AppExitState app_exit;
    assistant::AssistantState assistant;
    exports::ExportEngineState export_engine;
};

} // namespace brin::lib
