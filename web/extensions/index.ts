// Extensions: packages the user installs on this device run in sandboxed
// frames and reach the application only through the permissions the user
// granted. The panel is the one place where they are installed, reviewed,
// granted, updated, removed and run.

/** The extensions panel; the application supplies the services extensions may ask for. */
export { createExtensionsPanel, type ExtensionsPanel, type ExtensionsPanelOptions, type ExtensionStatusKind, type ShowChoice } from './panel/extensions-panel';

/** What the panel hands the application's services and result handler. */
export type { PluginRegistration, RequestContext, RequestHandlers } from './host';
