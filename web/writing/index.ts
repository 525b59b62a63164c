// The writing review: a model-free analysis of the open document and its panel.
export { createWritingPanel, type WritingPanel, type WritingPanelOptions, type WritingReplacement } from './writing-panel';
export { analyzeWriting, maskMarkdownForWritingAnalysis, DEFAULT_WRITING_ANALYSIS_OPTIONS, type WritingAnalysis, type WritingFinding } from './writing-intelligence';
