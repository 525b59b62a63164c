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
