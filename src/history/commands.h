#pragma once
// The version history commands offered to the dispatcher:
// list_document_versions, read_document_version, restore_document_version,
// and the two document writes that keep history, write_text_atomic and
// rename_document_file. Each finds the history folder first (failing
// before any file work when the data folder is unknown), then does its
// file work in one blocking call. The writes name the canonical documents
// they change in `written_documents`, so calls on one document apply in
// arrival order.

#include "support/command_spec.h"

#include <vector>

namespace brin::history {

std::vector<support::CommandSpec> history_commands();

} // namespace brin::history
