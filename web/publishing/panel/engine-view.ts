// The export engine box: what its label, message and buttons show for an
// engine status, and how a progress event of a running setup changes that.

/** The engine status the host reports. */
export interface EngineStatus {
  available: boolean;
  version: string | null;
  managed: boolean;
  canInstall: boolean;
  installing: boolean;
  installUrl: string | null;
  /** The version of a Pandoc older than 3 found on the device, when no usable engine was. */
  outdatedVersion: string | null;
}

export function readEngineStatus(value: unknown): EngineStatus {
  const record = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  return {
    available: record.available === true,
    version: typeof record.version === 'string' && record.version ? record.version : null,
    managed: record.managed === true,
    canInstall: record.canInstall === true,
    installing: record.installing === true,
    installUrl: typeof record.installUrl === 'string' ? record.installUrl : null,
    outdatedVersion: typeof record.outdatedVersion === 'string' && record.outdatedVersion ? record.outdatedVersion : null,
  };
}

export interface EngineView {
  /** The source label. */
  source: { key: string; values?: Record<string, unknown> };
  message: { key: string; values?: Record<string, unknown> };
  /** Message key of the install button, or null when it is hidden. */
  install: string | null;
  pause: boolean;
  remove: boolean;
  officialPage: boolean;
  /** "Check again": looks for an engine the user installed meanwhile. */
  checkAgain: boolean;
}

export function engineView(status: EngineStatus, settingUpFlag: boolean): EngineView {
  const settingUp = settingUpFlag || status.installing;
  const managedReady = status.managed && status.available;
  const version = status.version ?? 'Pandoc';
  let message: EngineView['message'];
  if (!status.available && !status.canInstall) message = { key: 'publishing.manualSetup' };
  else if (managedReady) message = { key: 'publishing.managedVerified', values: { version } };
  else if (status.available) message = { key: 'publishing.systemFound', values: { version } };
  else message = { key: 'publishing.installHelp', values: { version } };
  return {
    source: settingUp
      ? { key: 'publishing.settingUp' }
      : managedReady
        ? { key: 'publishing.managedReady' }
        : status.available
          ? { key: 'publishing.systemReady' }
          : status.outdatedVersion
            ? { key: 'publishing.outdatedEngine', values: { version: status.outdatedVersion } }
            : { key: 'publishing.notInstalled' },
    message,
    install: settingUp || status.managed || !status.canInstall ? null : status.available ? 'publishing.installManaged' : 'publishing.installEngine',
    pause: settingUp,
    remove: status.managed && !settingUp,
    officialPage: !settingUp && !status.canInstall && !managedReady,
    checkAgain: !settingUp && !status.available,
  };
}

const PHASE_MESSAGES: Record<string, string> = {
  metadata: 'publishing.phaseMetadata',
  download: 'publishing.phaseDownload',
  verify: 'publishing.phaseVerify',
  install: 'publishing.phaseInstall',
  complete: 'publishing.phaseComplete',
};

export interface ProgressView {
  settingUp: boolean;
  /** Percent done, or null for an indeterminate bar. */
  value: number | null;
  /** Message key of the phase, or null for a phase without its own text. */
  message: string | null;
  /** Message key of the pause button, or null when it is hidden. */
  pause: string | null;
}

/** How one setup progress event shows. */
export function progressView(payload: unknown): ProgressView {
  const event = (payload && typeof payload === 'object' ? payload : {}) as Record<string, unknown>;
  const phase = typeof event.phase === 'string' ? event.phase : '';
  const total = Number(event.total);
  const completed = Number(event.completed);
  const value = total > 0 && Number.isFinite(completed) ? Math.min(100, Math.max(0, (completed / total) * 100)) : null;
  return {
    settingUp: phase !== 'complete',
    value,
    message: Object.hasOwn(PHASE_MESSAGES, phase) ? PHASE_MESSAGES[phase] : null,
    pause: event.canCancel === true ? (event.canResume === true ? 'publishing.pauseSetup' : 'publishing.cancelSetup') : null,
  };
}
