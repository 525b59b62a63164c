export { createPanelSlot, type PanelSlot } from './panel-slot';
export { closeDocumentPanels, closeOnDocumentLoad } from './document-panels';
