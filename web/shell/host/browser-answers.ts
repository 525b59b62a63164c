// What the browser edition answers for features that need the desktop
// backend: fixed objects that tell the panels why a feature is missing.
import { EXPORT_ENGINE_INSTALL_URL, LOCAL_AI_DOWNLOAD_URL, LOCAL_AI_TAGS_URL } from './external-pages';

const GIT_REASON = 'Git history is available in the desktop app.';
const DESKTOP_SETUP = 'Verified automatic setup is available in the desktop app.';

export const browserGitAwareness = () => ({
  gitAvailable: false, repository: false, reason: GIT_REASON,
  detached: false, tracked: false, staged: false, modified: false, untracked: false, conflicted: false,
});

export const browserGitHistory = () => ({ gitAvailable: false, repository: false, reason: GIT_REASON, commits: [], truncated: false });

export const browserPandocStatus = () => ({
  available: false, reason: 'The managed export engine is available in the desktop app.', source: 'none',
  managed: false, canInstall: false, installing: false, installUrl: EXPORT_ENGINE_INSTALL_URL,
});

export const browserExportEngineInstall = () => ({ outcome: 'fallback', message: DESKTOP_SETUP, fallbackUrl: EXPORT_ENGINE_INSTALL_URL });

export const browserLocalAIInstall = () => ({ outcome: 'fallback', message: DESKTOP_SETUP, fallbackUrl: LOCAL_AI_DOWNLOAD_URL });

export const BROWSER_REFUSALS = {
  startLocalAI: 'Start Ollama on this device, then check again.',
  pullLocalAIModel: 'Model installation is available in the desktop app.',
  testLocalAIModel: 'The document-free model test is available in the desktop app.',
  executePandoc: 'Pandoc export is available in the desktop app.',
} as const;

interface NavigatorHints {
  platform?: string;
  deviceMemory?: number;
  hardwareConcurrency?: number;
}

/**
 * Asks a local model runtime on this device for its models (1,500 ms at
 * most). Never fails: an unreachable runtime reports itself not running.
 */
export async function probeLocalRuntime(fetchImpl: typeof fetch = fetch, hints: NavigatorHints = globalThis.navigator ?? {}) {
  let response: Response | undefined;
  try {
    response = await fetchImpl(LOCAL_AI_TAGS_URL, { cache: 'no-store', credentials: 'omit', signal: AbortSignal.timeout(1500) });
  } catch {
    // Nothing answering on the local port is the usual case: no local runtime.
    response = undefined;
  }
  const running = Boolean(response?.ok);
  let models: unknown = [];
  if (running) {
    try {
      models = ((await response!.json()) as { models?: unknown })?.models ?? [];
    } catch {
      // A running runtime whose list is unreadable offers no models.
      models = [];
    }
  }
  return {
    native: false,
    os: hints.platform || 'browser',
    arch: '',
    totalMemoryBytes: (hints.deviceMemory ?? 0) * 1073741824,
    availableMemoryBytes: 0,
    cpuCores: hints.hardwareConcurrency ?? 0,
    runtimeInstalled: running,
    runtimeRunning: running,
    runtimePath: null,
    version: null,
    models,
    installerUrl: LOCAL_AI_DOWNLOAD_URL,
    automaticInstallSupported: false,
    automaticInstallNote: 'Automatic setup is available only in the desktop app.',
  };
}
