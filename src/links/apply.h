#pragma once
// Carrying out a planned move: every planned document is compared with the
// bytes the plan was made from, the file is moved without replacing
// anything, each rewritten document is replaced atomically after its
// previous text was kept as a version, and the moved document's version
// history follows it. A failed write or history move rolls everything
// back; the message says whether the roll-back fully succeeded.

#include "links/planner.h"
#include "support/result.h"

#include <functional>
#include <string_view>

namespace brin::workspace {

/// How a document's new bytes reach the disk; tests replace it to make a
/// write fail.
using DocumentReplacer = std::function<support::Result<void>(std::string_view path, std::string_view bytes)>;

/// Whether every document of the plan still holds the bytes it was planned
/// from; fails when one cannot be read.
support::Result<bool> plan_is_current(std::string_view source, const MovePlan& plan);

/// Carries out a plan (an empty one just moves the document and its
/// history); fails, changing nothing, when it is not current.
support::Result<void> apply_move_plan(std::string_view source, std::string_view destination, const MovePlan& plan,
    const DocumentReplacer& replace);

/// The atomic replace of the document I/O.
DocumentReplacer atomic_document_replacer();

} // namespace brin::workspace
