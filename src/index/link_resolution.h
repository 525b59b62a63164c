#pragma once
// Turning link targets into comparable things: a lower-cased key without
// extension for wiki links, a lexically normalised absolute path for
// Markdown links. Pure text and path computations; the disk is never
// consulted.

#include "index/records.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brin::index {

/// The key of a wiki-link target or a document name: cut at "#" or "|",
/// trimmed, "\" as "/", leading "./" removed, lower-cased, one Markdown
/// extension removed.
std::string normalize_link_target(std::string_view target);

/// Keys of the relative path, name, title and file stem.
std::set<std::string> document_link_keys(std::string_view relative_path, std::string_view name, std::string_view title);
std::set<std::string> document_link_keys(const IndexDocument& document);

/// The absolute path a Markdown link of the document at `document_path`
/// names; none for external or empty targets.
std::optional<std::string> resolve_link_path(std::string_view document_path, std::string_view target);

/// Whether `candidate` names the document, also when the link left out
/// the "md" extension.
bool link_path_names_document(std::string_view candidate, std::string_view document_path);

} // namespace brin::index
