// The writing review: a model-free analysis of the open document and its panel.
export { createWritingPanel, type WritingPanel, type WritingPanelOptions, type WritingReplacement } from './writing-panel';
// The analysis is loaded by the panel when it first runs: only its types here.
export type { WritingAnalysis, WritingFinding } from './writing-intelligence';
