import { afterEach, describe, expect, test, vi } from 'vitest';
import { OVERLAY_LEVELS, isCovered, overlayShown, type OverlayEntry } from '../../core/overlay-layers';
import type { ActionContext, ActionId, PanelOpeners } from './action-table';
import { createActionSwitch } from './actions';

/** An action switch whose surfaces and panels only count how often they were opened. */
function harness() {
  const opened: string[] = [];
  const opener = (name: string) => () => void opened.push(name);
  const panels: Partial<PanelOpeners> = {
    openHelpPanel: opener('help'),
    openThemeStudio: opener('studio'),
    openAssistant: opener('assistant'),
    openExtensions: opener('extensions'),
    openTypography: opener('typography'),
  };
  const context = {
    lifecycle: { state: { path: null, settings: { autosave: false } }, reviewSourceChanges: opener('review') },
    host: {},
    controller: () => null,
    sidebar: () => null,
    findBar: () => ({ open: opener('find') }),
    replacePanel: () => ({ open: opener('replace') }),
    palette: () => ({ open: opener('palette') }),
    present: opener('presentation'),
    panels,
  } as unknown as ActionContext;
  return { opened, actions: createActionSwitch(context) };
}

const releases: Array<() => void> = [];
const show = (entry: OverlayEntry) => releases.push(overlayShown(entry));
afterEach(() => releases.splice(0).forEach((release) => release()));

const ALL: ActionId[] = ['help', 'command-palette', 'find', 'replace', 'typography', 'themes', 'writing-assistant', 'extensions', 'presentation', 'review-changes'];

describe('no overlay opens at or below an open one', () => {
  test.each<[string, OverlayEntry, string[]]>([
    ['help', { kind: 'help', reopens: true }, ['help', 'review']],
    ['the theme studio', { kind: 'themeStudio' }, ['help', 'assistant', 'extensions', 'review']],
    ['the typography dialog', { kind: 'typography' }, ['help', 'palette', 'replace', 'studio', 'assistant', 'extensions', 'presentation', 'review']],
    ['the assistant panel', { kind: 'panel', id: 'assistant' }, ['help', 'review']],
    ['the change review', { kind: 'changeReview' }, []],
  ])('over %s only %j open', async (_, entry, expected) => {
    show(entry);
    const { opened, actions } = harness();
    for (const action of ALL) await actions.run({ action });
    expect(opened).toEqual(expected);
  });

  test('with nothing open every overlay action opens its overlay', async () => {
    const { opened, actions } = harness();
    for (const action of ALL) await actions.run({ action });
    expect(opened).toEqual(['help', 'palette', 'find', 'replace', 'typography', 'studio', 'assistant', 'extensions', 'presentation', 'review']);
  });
});

test('"find" over help runs help\'s own search instead of the find bar', async () => {
  const helpFind = vi.fn();
  show({ kind: 'help', find: helpFind });
  const { opened, actions } = harness();
  await actions.run({ action: 'find' });
  expect(helpFind).toHaveBeenCalledTimes(1);
  expect(opened).toEqual([]);
});

test('an overlay opening over the palette or a presentation closes them first; one beneath leaves them', async () => {
  const closed: string[] = [];
  let releasePalette = () => {};
  releasePalette = overlayShown({ kind: 'palette', giveWay: () => (closed.push('palette'), releasePalette()) });
  const { opened, actions } = harness();
  await actions.run({ action: 'find' });
  expect([opened, closed]).toEqual([[], []]);
  await actions.run({ action: 'help' });
  expect([opened, closed]).toEqual([['help'], ['palette']]);

  let releasePresentation = () => {};
  releasePresentation = overlayShown({ kind: 'presentation', giveWay: () => (closed.push('presentation'), releasePresentation()) });
  await actions.run({ action: 'themes' });
  expect(closed).toEqual(['palette', 'presentation']);
});

test('an overlay\'s keys are idle only under a higher one', () => {
  const studio: OverlayEntry = { kind: 'themeStudio' };
  show(studio);
  expect(isCovered(studio)).toBe(false);
  show({ kind: 'replace' });
  expect(isCovered(studio)).toBe(false);
  show({ kind: 'help' });
  expect(isCovered(studio)).toBe(true);
  expect(Object.values(OVERLAY_LEVELS)).toEqual([...Object.values(OVERLAY_LEVELS)].sort((a, b) => a - b));
});
