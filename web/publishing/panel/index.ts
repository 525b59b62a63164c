// The publishing panel and the pieces the shell hands to it.
export {
  /**
   * The panel (asynchronous: its messages load first). Targets whose host
   * callbacks are missing are shown as unavailable; with none available the
   * panel says that no destination is configured.
   */
  createPublishingPanel,
  type PublishingPanel,
  type PublishingPanelOptions,
} from './publishing-panel';
export { normalizePublishingDocument, type PublishingDocument, type PublishingAsset } from './publishing-document';
export { detectPublishingCapabilities, createPublishingCapabilityModel, type PublishingCapabilities } from './capabilities';
export type { PublishingApi, PennaFoldOption, ChooseFilesOptions, SaveBundleRequest, ExporterRequest } from './panel-api';
