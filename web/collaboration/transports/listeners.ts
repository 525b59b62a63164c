// The listener set every transport keeps: a failing listener does not stop the others.
import { logFailure } from '../../core';

export type FrameListener = (message: unknown, context?: Record<string, unknown>) => void;

export class Listeners<L extends (...args: never[]) => void> {
  private readonly set = new Set<L>();

  add(listener: L): () => void {
    if (typeof listener !== 'function') throw new TypeError('Listener must be a function');
    this.set.add(listener);
    return () => {
      this.set.delete(listener);
    };
  }

  call(...args: Parameters<L>): void {
    for (const listener of [...this.set]) {
      try {
        listener(...args);
      } catch (error) {
        logFailure('A collaboration transport listener')(error);
      }
    }
  }

  clear(): void {
    this.set.clear();
  }
}

/** Parses a JSON frame; text that is not JSON answers undefined. */
export function parseFrame(data: unknown): unknown {
  if (typeof data !== 'string') return undefined;
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}
