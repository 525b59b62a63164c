// What the assistant bench loads into its page.
export { captureProtectedMarkdown, inspectMarkdownTransform } from '../web/assistant/markdown-transform-guard';
export { analyzeWriting } from '../web/writing/writing-intelligence';
