import { describe, expect, it } from 'vitest';
import { packageErrorCode } from '../packages/package-error';
import { cloneJsonMessage } from './clone-json-message';
import { validateManifest } from './manifest';
import { validateRegistration } from './registration';

const base = { id: 'word-count', name: 'Word count', version: '1.0.0', source: 'void 0', capabilities: [] };

function failure(value: unknown): string {
  try {
    validateManifest(value);
    return 'accepted';
  } catch (error) {
    const tagged = error as Error & { values?: { field?: string } };
    return `${error instanceof RangeError ? 'RangeError' : error?.constructor.name} ${packageErrorCode(error)} ${tagged.values?.field}: ${tagged.message}`;
  }
}

describe('validateManifest', () => {
  it.each([
    ['a', {}, 'accepted'],
    ['dotted, underscored and dashed groups', { id: 'org.example_tool-2' }, 'accepted'],
    ['an id starting with a digit', { id: '2tool' }, 'TypeError manifest id: Plugin id must be a stable lowercase identifier'],
    ['an upper-case id', { id: 'Tool' }, 'TypeError manifest id: Plugin id must be a stable lowercase identifier'],
    ['two separators in a row', { id: 'a..b' }, 'TypeError manifest id: Plugin id must be a stable lowercase identifier'],
    ['a trailing separator', { id: 'a-' }, 'TypeError manifest id: Plugin id must be a stable lowercase identifier'],
    ['an 80-character name', { name: 'n'.repeat(80) }, 'accepted'],
    ['an 81-character name', { name: 'n'.repeat(81) }, 'TypeError manifest name: Plugin name must be between 1 and 80 characters'],
    ['a blank name', { name: '   ' }, 'TypeError manifest name: Plugin name must be between 1 and 80 characters'],
    ['a pre-release version', { version: '1.2.3-beta.1' }, 'accepted'],
    ['build metadata', { version: '1.2.3+build.7' }, 'accepted'],
    ['two version numbers', { version: '1.2' }, 'TypeError manifest version: Plugin version must use semantic versioning'],
    ['a "v" prefix', { version: 'v1.2.3' }, 'TypeError manifest version: Plugin version must use semantic versioning'],
    ['a blank source', { source: ' \n' }, 'TypeError manifest source: Plugin source must be an inline JavaScript string'],
    ['a 750,000-character source', { source: 'x'.repeat(750_000) }, 'accepted'],
    ['a 750,001-character source', { source: 'x'.repeat(750_001) }, 'RangeError manifest source: Plugin source is too large'],
    ['capabilities that are not a list', { capabilities: 'file.read' }, 'TypeError manifest capabilities: Plugin capabilities must be an array'],
    ['an unknown capability', { capabilities: ['file.read', 'file.delete'] }, 'TypeError manifest capabilities: Plugin requested an unknown capability'],
  ])('%s', (_name, change, expected) => {
    expect(failure({ ...base, ...change })).toBe(expected);
  });

  it('refuses a list, and a manifest beyond a million characters', () => {
    expect(failure([base])).toBe('TypeError manifest manifest: Plugin manifest must be an object');
    expect(failure({ ...base, padding: 'x'.repeat(1_000_000) })).toBe('RangeError manifest manifest: Plugin message is too large');
  });

  it('keeps only its own fields: trimmed, cut and deduplicated', () => {
    const checked = validateManifest({ ...base, name: '  Word count ', description: `${'d'.repeat(499)}😀tail`, capabilities: ['file.read', 'command.register', 'file.read'], extra: 1 });
    expect(checked).toEqual({ ...base, name: 'Word count', description: `${'d'.repeat(499)}😀`, capabilities: ['file.read', 'command.register'] });
    expect(Object.isFrozen(checked) && Object.isFrozen(checked.capabilities)).toBe(true);
    expect(validateManifest({ ...base, description: 7 }).description).toBe('');
  });
});

describe('validateRegistration', () => {
  it('keeps the fields of each kind, cut to their limits', () => {
    expect(validateRegistration('command', { id: 'run', title: ' Run ', shortcut: 'Mod-Shift-'.repeat(10), other: 1 })).toEqual({
      id: 'run',
      title: 'Run',
      description: '',
      shortcut: 'Mod-Shift-'.repeat(4),
    });
    expect(validateRegistration('pane', { id: 'p', title: 'P', location: 'top', content: 7 })).toMatchObject({ location: 'sidebar', content: '' });
    expect(validateRegistration('pane', { id: 'p', title: 'P', location: 'inspector' }).location).toBe('inspector');
    const types = Array.from({ length: 25 }, (_, index) => `type/${index}`);
    expect(validateRegistration('exporter', { id: 'e', title: 'E', mediaTypes: [1, ...types] }).mediaTypes).toEqual(types.slice(0, 20));
    expect(validateRegistration('parser', { id: 'x', title: 'X', extensions: 'md' }).extensions).toEqual([]);
  });

  it.each([
    ['widget', { id: 'a', title: 'A' }, 'Unknown registration kind'],
    ['command', null, 'command registration must be an object'],
    ['pane', { id: 'Bad Id', title: 'A' }, 'pane id is invalid'],
    ['exporter', { id: 'a', title: ' ' }, 'exporter title is required'],
    ['command', { id: 'a', title: 'A', description: 'd'.repeat(32_000) }, 'Plugin message is too large'],
  ])('refuses a %s registration: %s', (kind, descriptor, message) => {
    expect(() => validateRegistration(kind, descriptor)).toThrow(message);
  });
});

describe('cloneJsonMessage', () => {
  it('copies plain data and refuses what has no JSON form', () => {
    const value = { a: [1, 'two', null], b: { c: true } };
    const copy = cloneJsonMessage(value);
    expect(copy).toEqual(value);
    expect(copy.b).not.toBe(value.b);
    expect(cloneJsonMessage(undefined)).toBeUndefined();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    for (const bad of [cyclic, () => 1, 10n]) expect(() => cloneJsonMessage(bad)).toThrow(new TypeError('Messages must be JSON-compatible'));
  });
});
