// The assistant: the panel, its provider requests and the transform guard.
export { createAIPanel, type AIPanel, type AIPanelOptions, type AssistantContext, type AssistantHost, type AssistantProposal } from './ai-panel';
export type { ProviderPreference } from './assistant-config';
