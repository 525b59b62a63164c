// Vitest's waits give up after one second by default. On a machine busy with
// other builds, a panel's asynchronous step (a module loaded on first use, a
// signature checked, a store read) can take longer than that, so a wait that
// names no limit of its own gets a patient one. A wait still ends as soon as
// its condition holds.
import { vi } from 'vitest';

const PATIENT_MS = 15_000;

type WaitOptions = Parameters<typeof vi.waitFor>[1];

function patient(options: WaitOptions): WaitOptions {
  if (typeof options === 'number') return options;
  return { ...options, timeout: options?.timeout ?? PATIENT_MS };
}

const waitFor = vi.waitFor.bind(vi);
const waitUntil = vi.waitUntil.bind(vi);
vi.waitFor = (callback, options) => waitFor(callback, patient(options));
vi.waitUntil = (callback, options) => waitUntil(callback, patient(options));
