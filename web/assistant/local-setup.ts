// Local assistance: the model catalog, what this device can run, and which
// setup step the panel's one action button offers next.

export interface LocalModel {
  id: string;
  label: string;
  downloadGB: number;
  minimumGB: number;
  recommendedGB: number;
  autoRecommend: boolean;
}

export const LOCAL_MODELS: readonly LocalModel[] = [
  { id: 'qwen3.5:0.8b', label: 'Qwen 3.5 · 0.8B', downloadGB: 1, minimumGB: 3, recommendedGB: 4, autoRecommend: true },
  { id: 'qwen3.5:2b', label: 'Qwen 3.5 · 2B', downloadGB: 2.7, minimumGB: 6, recommendedGB: 8, autoRecommend: true },
  { id: 'qwen3.5:4b', label: 'Qwen 3.5 · 4B', downloadGB: 3.4, minimumGB: 10, recommendedGB: 16, autoRecommend: true },
  { id: 'qwen3.5:9b', label: 'Qwen 3.5 · 9B', downloadGB: 6.6, minimumGB: 18, recommendedGB: 32, autoRecommend: false },
];

/** What the backend reports of the local runtime (the members read here). */
export interface LocalAIStatus {
  runtimeInstalled?: boolean;
  runtimeRunning?: boolean;
  automaticInstallSupported?: boolean;
  os?: string;
  totalMemoryBytes?: number;
  availableMemoryBytes?: number;
  deviceMemoryGB?: number;
  models?: unknown[];
}

export type ModelFit = 'unmeasured' | 'recommended' | 'possible' | 'too-large';

export interface ModelAssessment {
  model: LocalModel;
  supported: boolean;
  fit: ModelFit;
  lowMemory: boolean;
  installed: boolean;
}

export interface DeviceAssessment {
  totalGB: number;
  availableGB: number;
  models: ModelAssessment[];
  recommended: LocalModel;
}

const GIB = 1024 ** 3;

function installedNames(models: unknown[] | undefined): Set<string> {
  const names = new Set<string>();
  for (const entry of models ?? []) {
    if (typeof entry === 'string') names.add(entry);
    else if (entry && typeof entry === 'object') {
      const { name, model } = entry as { name?: unknown; model?: unknown };
      const value = typeof name === 'string' ? name : typeof model === 'string' ? model : null;
      if (value) names.add(value);
    }
  }
  return names;
}

export function assessDevice(status: LocalAIStatus): DeviceAssessment {
  const measured = Number(status.totalMemoryBytes) / GIB || 0;
  const totalGB = measured > 0 ? measured : Number(status.deviceMemoryGB) || 0;
  const availableGB = Number(status.availableMemoryBytes) / GIB || 0;
  const reserve = Math.min(6, Math.max(1, totalGB * 0.22));
  const usable = Math.max(0, totalGB - reserve);
  const names = installedNames(status.models);
  const models = LOCAL_MODELS.map((model): ModelAssessment => {
    const supported = totalGB === 0 || model.minimumGB <= usable;
    const fit: ModelFit = totalGB === 0 ? 'unmeasured' : !supported ? 'too-large' : model.recommendedGB <= totalGB ? 'recommended' : 'possible';
    return {
      model,
      supported,
      fit,
      lowMemory: availableGB > 0 && model.minimumGB > Math.max(0, availableGB - 1),
      installed: names.has(model.id) || names.has(`${model.id}:latest`),
    };
  });
  const recommended =
    [...models].reverse().find((entry) => entry.supported && entry.fit === 'recommended' && entry.model.autoRecommend)?.model ??
    models.find((entry) => entry.supported)?.model ??
    LOCAL_MODELS[0];
  return { totalGB, availableGB, models, recommended };
}

export interface LocalSetupState {
  checked: boolean;
  status: LocalAIStatus | null;
  assessment: DeviceAssessment | null;
  chosen: string | null;
  tested: string | null;
  useDownloadPage: boolean;
}

export type LocalStep = 'check' | 'openDownload' | 'install' | 'start' | 'ready' | 'test' | 'download' | 'choose';

/** The step the action button offers, by the first row of the state table that matches. */
export function nextLocalStep(state: LocalSetupState): LocalStep {
  if (!state.checked || !state.status) return 'check';
  if (!state.status.runtimeInstalled) return state.useDownloadPage || !state.status.automaticInstallSupported ? 'openDownload' : 'install';
  if (!state.status.runtimeRunning) return 'start';
  const chosen = state.assessment?.models.find((entry) => entry.model.id === state.chosen);
  if (!chosen) return 'choose';
  if (chosen.installed) return state.tested === chosen.model.id ? 'ready' : 'test';
  return 'download';
}

/**
 * The status key (under "assistant.") after an install that ended without
 * the engine: paused, cancelled or fallback. A pause that the backend says
 * came from having no network says so.
 */
export function installStopStatus(outcome: string, reason: unknown): string {
  if (outcome === 'paused') return reason === 'offline' ? 'status.pausedOffline' : 'status.paused';
  return outcome === 'cancelled' ? 'status.cancelled' : 'status.fallback';
}

/** Display values of a progress event. */
export function progressValues(payload: { phase?: unknown; completed?: unknown; total?: unknown }, phase: string) {
  const total = Number(payload.total) || 0;
  const completed = Number(payload.completed) || 0;
  const known = total > 0;
  const large = total >= GIB;
  return {
    phase,
    known: known ? 'yes' : 'no',
    percent: known ? Math.min(1, Math.max(0, completed / total)) : 0,
    size: large ? total / GIB : total / 1024 ** 2,
    unit: large ? 'GiB' : 'MiB',
  };
}
