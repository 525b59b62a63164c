import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, test } from 'vitest';
import { wikiAppAddress } from '../../render/wiki-app-address';
import { createStatusBar } from '../chrome/status-bar';
import { linkedNoteName, showLinkedNoteOpening } from './linked-note-opening';

const page = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../index.html'), 'utf8');
const byId = (id: string) => document.getElementById(id)!;
const words = (text: string) => ({ words: text.split(/\s+/).filter(Boolean).length, characters: text.length, minutes: 1 });

beforeEach(() => {
  document.body.innerHTML = new DOMParser().parseFromString(page, 'text/html').body.innerHTML;
  document.title = 'Untitled — Brindlemar Light';
});

describe('a wiki link opened in a new tab', () => {
  test('shows the note it names and that it is opening from the start, until a document is shown', async () => {
    // As start-up does: the status bar first says "0 words" and the title bar "Untitled".
    const bar = await createStatusBar(words);
    byId('title-name').textContent = 'Untitled';
    const done = showLinkedNoteOpening(wikiAppAddress('Projects/Garden plan.md#Beds', 'web:/Browser Library/Home.md'), 'Brindlemar Light');
    expect(byId('title-name').textContent).toBe('Garden plan');
    expect(document.title).toContain('Garden plan');
    expect(byId('status-stats').textContent).toBe('Opening Garden plan…');
    expect(byId('editor').getAttribute('aria-busy')).toBe('true');
    done!();
    bar.update('Beds and seeds');
    expect(byId('editor').hasAttribute('aria-busy')).toBe(false);
    expect(byId('status-stats').textContent).not.toContain('Opening');
  });

  test.each([
    ['an address without a wiki link', '?lang=de'],
    ['a link to a heading of the linking note', wikiAppAddress('#Beds', 'web:/Browser Library/Home.md')],
  ])('changes nothing for %s', (_case, search) => {
    byId('title-name').textContent = 'Untitled';
    expect(showLinkedNoteOpening(search, 'Brindlemar Light')).toBeNull();
    expect(byId('title-name').textContent).toBe('Untitled');
    expect(document.title).toBe('Untitled — Brindlemar Light');
    expect(byId('editor').hasAttribute('aria-busy')).toBe(false);
  });

  test.each([
    ['Note', 'Note'],
    ['Folder/Sub/Note.markdown#Part', 'Note'],
    ['Folder\\Note', 'Note'],
    ['#Part', null],
  ])('names the note of [[%s]] as %s', (target, name) => {
    expect(linkedNoteName(target)).toBe(name);
  });
});
