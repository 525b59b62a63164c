#pragma once
// Planning the link rewrites of a rename or move inside one workspace
// root: every wiki link and Markdown link that points at the moved
// document from elsewhere, and every relative Markdown link inside it, with
// its new target, both as entries to show and as byte edits to write.
// Planning refreshes the warm index of the root, reads only the documents
// whose indexed links may change, and writes nothing; a plan that
// reached a bound is marked truncated instead of failing.

#include "support/result.h"
#include "workspace/file_operation_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brin::workspace {

inline constexpr std::uint64_t link_planning_file_limit = 2097152;
inline constexpr std::size_t max_rewrite_entries = 4096;
inline constexpr std::uint64_t rewrite_byte_budget = 67108864;
/// The `to` of a plan entry for a link that the rename cannot rewrite
/// because its destination could not be located in the text.
inline constexpr std::string_view not_rewritten = "not rewritten";

/// One destination's replacement, in raw byte offsets of its document.
struct LinkEdit {
    std::string replacement;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct DocumentRewrite {
    std::string document_path; // where it was read
    std::string target_path; // where its new text goes (the destination for the moved document)
    std::string old_text; // raw bytes as read
    std::string new_text;
};

struct MovePlan {
    std::vector<RewritePlanEntry> entries;
    std::vector<DocumentRewrite> rewrites;
    /// The moved document's bytes as planned from; none when the index did
    /// not hold it.
    std::optional<std::string> moved_text;
    bool truncated = false;
    /// A wiki link would get a new name holding "#", "|", "^", "[" or "]",
    /// which it would read as the end of the name: it would name another
    /// note, so such a plan is shown but never applied.
    bool wiki_cannot_name = false;
};

/// A checked move: canonical root, canonical source, destination path.
struct MoveEndpoints {
    std::string root;
    std::string source;
    std::string destination;
};

support::Result<MoveEndpoints> validate_move(std::string_view root, std::string_view source_relative, std::string_view destination_relative);

/// Plans every affected link from the root's warm index and the current
/// text of each document that may hold one.
support::Result<MovePlan> plan_link_rewrites(const MoveEndpoints& move);

} // namespace brin::workspace
