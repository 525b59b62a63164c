interface RandomSource {
  randomUUID?: () => string;
}

/**
 * A token that ties an extension's frame to its record in the host: a random
 * UUID, or where the platform offers none (a page that is not a secure
 * context), the time and random digits.
 */
export function newPluginToken(random: RandomSource | undefined = globalThis.crypto): string {
  if (typeof random?.randomUUID === 'function') return random.randomUUID();
  return `plugin-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}
