// The built-in manual and the help panel that reads it.

/** The manual assembled from the `help` texts of one language. */
export { buildHelpManual, releaseDateLabel, type HelpArticle, type HelpBlock, type HelpManual, type ManualArticle } from './build-manual';
export { registerHelpCatalog } from './help-catalog';
export { RELEASE_NOTES, MANUAL_EDITION, type ReleaseNote } from './release-notes';
/** Search over the manual's articles. */
export { normalizeSearchText, helpArticleText, searchHelpArticles } from './search';
export { HELP_PROGRESS_KEY, loadHelpProgress, saveHelpProgress } from './help-progress';
export { renderHelpBlock } from './render-block';
/** The modal reader, built once on first use. */
export { createHelpPanel, HELP_TOPIC_EVENT, type HelpPanel, type HelpPanelOptions } from './help-panel';
