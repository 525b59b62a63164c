// Searching the open document: the find bar over what the user sees, and the
// replace panel over the Markdown source.

/** Wires the page's `#findbar` (its elements must exist); `open`, `close`, `isOpen`. */
export { createFindBar, type FindBar, type FindBarOptions, type FindDirection } from './find-bar';

/** Builds the replace panel (appended to the body once); `open`, `close`. */
export { createReplacePanel, type ReplacePanel, type ReplacePanelOptions } from './replace-panel';

/** The replace panel's apply hook: load, accept as a document change, keep the relative scroll position. */
export { createReplaceApply, type ReplaceApplyOptions } from './replace-apply';

/** The shared page marking: at most 2,000 matches per search, CSS highlights, wrapping steps, renewed while the text changes. */
export { highlightMatches, nextMatch, previousMatch, clearFindHighlights, findSearchRoot, type FindPosition, type HighlightOptions } from './highlight-search';

/** Matching per block over rendered text nodes. */
export { findTextRanges, MATCH_LIMIT, BLOCK_SELECTOR, type TextMatch } from './text-ranges';

/** Patterns of the replace panel: literal or regular expression, case, whole words. */
export { buildFindPattern, countMatches, replaceMatches, escapePattern, type FindOptions, type ReplaceOptions } from './find-pattern';
