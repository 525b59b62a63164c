// jsdom's window offers crypto.getRandomValues and crypto.randomUUID but not
// crypto.subtle, which every page the program runs in has. When a test file
// runs inside jsdom's own window (as in Vitest's VM pools) rather than in
// Node's global scope, Node's digest service fills that gap.
import { webcrypto } from 'node:crypto';

if (!globalThis.crypto.subtle) Object.defineProperty(globalThis.crypto, 'subtle', { value: webcrypto.subtle, configurable: true });
