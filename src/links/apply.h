#pragma once
// Carrying out a planned move: every planned document is compared with the
// bytes the plan was made from, the file is moved without replacing
// anything, and each rewritten document is replaced atomically after its
// previous text was kept as a version. A failed write rolls everything
// back; the message says whether the roll-back fully succeeded.

#include "links/planner.h"
#include "support/result.h"

#include <functional>
#include <string_view>

namespace brin::workspace {

/// How a document's new bytes reach the disk; tests replace it to make a
/// write fail.
using DocumentReplacer = std::function<support::Result<void>(std::string_view path, std::string_view bytes)>;

support::Result<void> apply_move_plan(std::string_view source, std::string_view destination, const MovePlan& plan,
    const DocumentReplacer& replace);

/// The atomic replace of the document I/O.
DocumentReplacer atomic_document_replacer();

} // namespace brin::workspace
