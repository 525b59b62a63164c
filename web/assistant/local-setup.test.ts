import { describe, expect, it } from 'vitest';
import { assessDevice, nextLocalStep, progressValues, type LocalSetupState } from './local-setup';

const GIB = 1024 ** 3;

describe('assessDevice', () => {
  it.each([
    [16, ['recommended', 'recommended', 'recommended', 'too-large'], 'qwen3.5:4b'],
    [8, ['recommended', 'recommended', 'too-large', 'too-large'], 'qwen3.5:2b'],
    [64, ['recommended', 'recommended', 'recommended', 'recommended'], 'qwen3.5:4b'],
    [0, ['unmeasured', 'unmeasured', 'unmeasured', 'unmeasured'], 'qwen3.5:0.8b'],
  ])('%i GiB', (gib, fits, recommended) => {
    const assessment = assessDevice({ totalMemoryBytes: gib * GIB });
    expect(assessment.models.map((entry) => entry.fit)).toEqual(fits);
    expect(assessment.recommended.id).toBe(recommended);
  });

  it('counts a model listed with ":latest" as installed and warns of low available memory', () => {
    const assessment = assessDevice({ totalMemoryBytes: 16 * GIB, availableMemoryBytes: 4 * GIB, models: [{ name: 'qwen3.5:2b:latest' }, 'qwen3.5:0.8b'] });
    expect(assessment.models.map((entry) => entry.installed)).toEqual([true, true, false, false]);
    expect(assessment.models.map((entry) => entry.lowMemory)).toEqual([false, true, true, true]);
  });
});

describe('nextLocalStep', () => {
  const base: LocalSetupState = { checked: true, status: null, assessment: null, chosen: 'qwen3.5:2b', tested: null, useDownloadPage: false };
  const checked = (status: object, extra: Partial<LocalSetupState> = {}): LocalSetupState => ({ ...base, status, assessment: assessDevice(status), ...extra });
  it.each([
    ['never checked', { ...base, checked: false }, 'check'],
    ['not installed', checked({ runtimeInstalled: false, automaticInstallSupported: true }), 'install'],
    ['not installed after a fallback', checked({ runtimeInstalled: false, automaticInstallSupported: true }, { useDownloadPage: true }), 'openDownload'],
    ['not installed, no automatic install', checked({ runtimeInstalled: false, automaticInstallSupported: false }), 'openDownload'],
    ['stopped', checked({ runtimeInstalled: true, runtimeRunning: false }), 'start'],
    ['model missing', checked({ runtimeInstalled: true, runtimeRunning: true, models: [] }), 'download'],
    ['model untested', checked({ runtimeInstalled: true, runtimeRunning: true, models: ['qwen3.5:2b'] }), 'test'],
    ['model tested', checked({ runtimeInstalled: true, runtimeRunning: true, models: ['qwen3.5:2b'] }, { tested: 'qwen3.5:2b' }), 'ready'],
  ] as const)('%s', (_, state, step) => {
    expect(nextLocalStep(state)).toBe(step);
  });
});

it('shows progress in GiB from one GiB on, in MiB below', () => {
  expect(progressValues({ completed: GIB, total: 2 * GIB }, 'model')).toEqual({ phase: 'model', known: 'yes', percent: 0.5, size: 2, unit: 'GiB' });
  expect(progressValues({ completed: 5, total: 0 }, 'download')).toMatchObject({ known: 'no', percent: 0 });
  expect(progressValues({ completed: 1024 ** 2, total: 512 * 1024 ** 2 }, 'model')).toMatchObject({ size: 512, unit: 'MiB' });
});
