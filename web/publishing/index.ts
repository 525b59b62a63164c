// Publishing: export profiles and the requests they make, static sites and
// their encrypted archives, and the hand-off to a slide-deck workspace.
// Everything here is pure; the publishing panel and the shell call it.
export {
  validateExportProfile,
  serializeExportProfiles,
  parseExportProfiles,
  profileIdForName,
  profileFromPublishingDraft,
  isPandocFormat,
  EXPORT_FORMATS,
  PANDOC_FORMATS,
  type ExportFormat,
  type ExportProfile,
  type HtmlSettings,
  type PdfSettings,
  type PandocSettings,
  type PublishingDraft,
} from './export-profiles';
export {
  buildPublishingRequest,
  planPandocRequest,
  normalizePublishingResult,
  type PandocRequest,
  type PublishingRequest,
  type PublishingPaths,
  type PublishingResult,
} from './publishing-request';
export { rewriteSitePageLinks, type SiteLinkMaps } from './site-links';
export { checkSiteWebPath, pagePathFor, relativeSitePath, resolveSitePath, isMarkdownPath } from './site-paths';
export {
  buildStaticSiteBundle,
  PAGE_MIME,
  type StaticSiteInput,
  type StaticSiteBundle,
  type SiteManifest,
  type SitePageFile,
  type SiteAssetFile,
  type SiteContent,
  type SiteRenderOptions,
} from './site-bundle';
export { siteHtmlPage, SITE_PAGE_POLICY } from './site-page';
export { checkDiagramReadiness, type DiagramReadiness } from './site-diagrams';
export {
  encryptSiteArchive,
  decryptSiteArchive,
  DEFAULT_SITE_ITERATIONS,
  type SiteArchiveEnvelope,
  type RestoredSiteBundle,
  type ArchivedSiteFile,
} from './site-archive';
export {
  checkDeckDestination,
  deckHandoffDestination,
  planDeckHandoff,
  sendDeckHandoff,
  type DeckDestination,
  type DeckDocument,
  type DeckAsset,
  type DeckHandoffRequest,
  type DeckHandoffCancelled,
  type DeckHandoffCallbacks,
} from './deck-handoff';
export { confinePandocSources, type PandocSourceLimits, type ConfinedPandocSource } from './pandoc-sources';
