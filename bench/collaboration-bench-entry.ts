// What the collaboration bench loads into its page.
export { createMarkdownCollaborationSession } from '../web/collaboration/model/session';
export { createRoleAccessController } from '../web/collaboration/model/roles';
export { codePointChange } from '../web/collaboration/panel/panel-input';
export { createCollaborationPanel } from '../web/collaboration/panel/collaboration-panel';
export { initInterfaceLanguage } from '../web/i18n';
