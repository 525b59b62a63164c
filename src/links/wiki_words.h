#pragma once
// The words a wiki link shows, kept through a rename: a link without a
// label of its own shows its target, so a new target would change the
// prose of the note that holds it ("use [[aliases]]" reading "use Alias
// names"). The rewritten link carries the old words as its label instead.

#include "index/metadata.h"

#include <string>
#include <string_view>

namespace brin::workspace {

/// The words a wiki link without a label shows for its `target`, as the
/// reader draws it: an embed of a note shows its whole target; a link, the
/// part before the first "#", or the part after it when nothing comes
/// before.
std::string shown_wiki_words(std::string_view target, bool embed);

/// What replaces the target of `link` (its range in the document `text`)
/// when it is to name `target`: `target` alone when the link has a label,
/// or still shows the same words; else `target` followed by the words it
/// showed as its label, after "\|" on a line that holds a "|" outside its
/// wiki links (a table row would end its cell at a bare one), after "|"
/// elsewhere.
std::string wiki_target_keeping_words(const index::LinkRecord& link, std::string_view text, std::string target);

} // namespace brin::workspace
