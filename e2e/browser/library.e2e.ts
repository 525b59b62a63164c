// The Browser Library in a real browser: where it keeps its files, and what
// survives a reload.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { openLight, type LightSession } from './harness';

let session: LightSession | undefined;
afterEach(async () => session?.close());

const HIDE_ORIGIN_PRIVATE_STORE = () => {
  Object.defineProperty(StorageManager.prototype, 'getDirectory', { value: undefined, configurable: true });
};

/** Start-up has run every step: its first document is shown and its keys are in place. */
async function ready(page: LightSession['page']) {
  await page.waitForSelector('#app[data-brin-started="true"]', { state: 'attached' });
}

test('the Library lives in the origin-private file system and leaves no probe file', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  expect(await page.evaluate(() => window.brindlemar.getBrowserLibraryStatus())).toEqual({ kind: 'opfs', durable: true });
  const draft = await page.evaluate(() => window.brindlemar.createBrowserDraft('Plan.md', '# Plan'));
  expect(draft).toEqual({ ok: true, path: 'web:/Browser Library/Drafts/Plan.md', storage: 'opfs' });
  const stored = await page.evaluate(async () => {
    const names: string[] = [];
    const walk = async (folder: FileSystemDirectoryHandle, prefix: string) => {
      for await (const [name, child] of (folder as unknown as { entries(): AsyncIterable<[string, FileSystemHandle]> }).entries()) {
        if (child.kind === 'directory') await walk(child as FileSystemDirectoryHandle, `${prefix}${name}/`);
        else names.push(prefix + name);
      }
    };
    await walk(await navigator.storage.getDirectory(), '');
    return names;
  });
  expect(stored).toEqual(['Brindlemar/Drafts/Plan.md']);
});

test.each([
  ['refused', false],
  ['granted', true],
])('lasting storage is asked for when the first draft is saved (%s); a refusal is noted in the sidebar', async (_, granted) => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript((answer: boolean) => {
    const calls = { persist: 0 };
    Object.assign(window, { persistCalls: calls });
    Object.defineProperty(StorageManager.prototype, 'persisted', { value: async () => false, configurable: true });
    Object.defineProperty(StorageManager.prototype, 'persist', {
      value: async () => {
        calls.persist += 1;
        return answer;
      },
      configurable: true,
    });
  }, granted);
  await page.reload();
  await ready(page);
  const persistCalls = () => page.evaluate(() => (window as unknown as { persistCalls: { persist: number } }).persistCalls.persist);
  expect(await persistCalls()).toBe(0);
  await page.click('#browser-new-markdown');
  await expect.poll(persistCalls).toBe(1);
  const notice = page.locator('#browser-storage-notice');
  if (granted) {
    await page.waitForSelector('#file-tree .tree-label >> text=Untitled', { state: 'attached' });
    expect(await notice.isHidden()).toBe(true);
  } else {
    await notice.waitFor({ state: 'visible' });
    expect(await notice.textContent()).toBe('This browser may clear private drafts when space runs low');
  }
  // Later saves do not ask again.
  await page.click('#editor h1');
  await page.keyboard.press('End');
  await page.keyboard.type(' and more');
  await expect
    .poll(() => page.evaluate(async () => ((await window.brindlemar.searchWorkspace('web:/Browser Library', 'and more', 0)) as { hits: unknown[] }).hits.length))
    .toBe(1);
  await expect.poll(() => page.textContent('#browser-save-state')).toBe('Saved on this device');
  expect(await persistCalls()).toBe(1);
});

test('keys typed at once after "New private draft", while the draft is made, are its text, in order and once', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  // The draft is made when the test says: the keys are typed while it is.
  await page.evaluate(() => {
    const host = window.brindlemar as unknown as { createFile(folder: string, name: string): Promise<{ ok: boolean; path?: string }> };
    const create = host.createFile.bind(host);
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const made: { path?: string } = {};
    Object.assign(window, { releaseDraft: release, madeDraft: made });
    host.createFile = async (folder, name) => {
      await gate;
      const created = await create(folder, name);
      made.path = created.path;
      return created;
    };
  });
  await page.click('#browser-new-markdown');
  await page.waitForSelector('#browser-new-markdown:disabled', { state: 'attached' });
  await page.keyboard.press('Enter');
  await page.keyboard.type('Seeds and soil', { delay: 0 });
  // The typed text is in no document yet: nothing says it is saved.
  await expect.poll(() => page.textContent('#browser-save-state')).toBe('Waiting to save…');
  await page.evaluate(() => (window as unknown as { releaseDraft(): void }).releaseDraft());
  const path = await page.waitForFunction(() => (window as unknown as { madeDraft: { path?: string } }).madeDraft.path).then((handle) => handle.jsonValue() as Promise<string>);
  const name = path.replace(/^.*\/|\.md$/g, '');
  const stored = () => page.evaluate((draft) => window.brindlemar.readFile(draft).then((read) => (read.ok ? read.content : null)), path);
  await expect.poll(stored, { timeout: 60_000 }).toBe(`# ${name}\n\nSeeds and soil\n\n`);
  await expect.poll(() => page.textContent('#browser-save-state')).toBe('Saved on this device');
  expect(session.errors).toEqual([]);
});

test('without the origin-private store a draft is kept in IndexedDB across a reload', async () => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(HIDE_ORIGIN_PRIVATE_STORE);
  await page.reload();
  await ready(page);
  expect(await page.evaluate(() => window.brindlemar.getBrowserLibraryStatus())).toEqual({ kind: 'indexeddb', durable: true });
  const path = await page.evaluate(async () => {
    const draft = await window.brindlemar.createBrowserDraft('Kept.md', '# Kept');
    return draft.ok ? draft.path : draft.error;
  });
  await page.reload();
  await ready(page);
  expect(await page.evaluate((draft) => window.brindlemar.readFile(draft), path)).toEqual({ ok: true, content: '# Kept', storage: 'indexeddb' });
  expect(await page.evaluate(() => window.brindlemar.searchWorkspace('web:/Browser Library', 'kept', 0))).toEqual({
    hits: [{ path: 'web:/Browser Library/Drafts/Kept.md', name: 'Kept.md', line: 1, snippet: '# Kept' }],
    stopped: false,
  });
});

test('a draft of the IndexedDB store reopens as the last document, with the images beside it read from the Library', async () => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(HIDE_ORIGIN_PRIVATE_STORE);
  // The images live in the Library only: the server is never asked for them.
  const asked: string[] = [];
  page.on('request', (request) => {
    if (/\/assets\/(pic\.svg|icon\.ico)$/.test(request.url())) asked.push(request.url());
  });
  await page.reload();
  await ready(page);
  await page.evaluate(async () => {
    const host = window.brindlemar;
    const draft = await host.createBrowserDraft('Pictures.md', '# Pictures\n\n![vector](assets/pic.svg) ![icon](assets/icon.ico)\n');
    if (!draft.ok) throw new Error(draft.error);
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="red"/></svg>';
    // A 1×1 icon: directory, one entry, a 32-bit bitmap and its mask.
    const ico = [0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0,
      40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, ...new Array(24).fill(0), 255, 0, 0, 255, 0, 0, 0, 0];
    for (const [name, bytes] of [['pic.svg', new TextEncoder().encode(svg)], ['icon.ico', new Uint8Array(ico)]] as const) {
      const saved = await (host as unknown as { saveAsset(d: string, n: string, b: Uint8Array): Promise<{ ok: boolean }> }).saveAsset(draft.path, name, bytes);
      if (!saved.ok) throw new Error(JSON.stringify(saved));
    }
  });
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Pictures');
  // The title bar may follow the document by a moment.
  await expect.poll(() => page.textContent('#title-name')).toContain('Pictures');
  const shown = async () => {
    for (const [alt, type] of [['vector', 'image/svg+xml'], ['icon', 'image/x-icon']]) {
      await page.waitForFunction(
        ([name, mime]) => {
          const image = document.querySelector<HTMLImageElement>(`#editor img[alt="${name}"]`);
          return !!image && image.src.startsWith(`data:${mime};base64,`) && image.complete && image.naturalWidth > 0;
        },
        [alt, type],
      );
    }
  };
  await shown();
  // The editor draws them anew.
  await page.click('#editor h1');
  await page.waitForSelector('#editor .ProseMirror[contenteditable=true]');
  await shown();
  expect(asked).toEqual([]);
  expect(session.errors).toEqual([]);
});

test('a picture embedded by name is read from the folder it lives in; one that is nowhere shows its name', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  await page.evaluate(async () => {
    const host = window.brindlemar;
    const draft = await host.createBrowserDraft('Embeds.md', '# Embeds\n\n![[PIC.svg|40]]\n\n![[Missing.png]]\n');
    if (!draft.ok) throw new Error(draft.error);
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="red"/></svg>';
    // Stored in the "assets" folder beside the note, not where the embed's name points.
    const saved = await (host as unknown as { saveAsset(d: string, n: string, b: Uint8Array): Promise<{ ok: boolean }> }).saveAsset(draft.path, 'pic.svg', new TextEncoder().encode(svg));
    if (!saved.ok) throw new Error(JSON.stringify(saved));
  });
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Embeds');
  await page.waitForFunction(() => {
    const image = document.querySelector<HTMLImageElement>('#editor img.wikiembed');
    return !!image && image.src.startsWith('data:image/svg+xml;base64,') && image.complete && image.getBoundingClientRect().width === 40;
  });
  await page.waitForFunction(() => document.querySelector('#editor .wikiembed-missing')?.textContent === 'Missing.png');
  expect(session.errors).toEqual([]);
});

test('a picture written in Markdown whose file is nowhere shows its description; typing into its note saves it unchanged', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  const text = '# Gone\n\nBefore ![Gone](../Attachments/Gone.png) after\n';
  const path = await page.evaluate(async (markdown) => {
    const draft = await window.brindlemar.createBrowserDraft('Gone.md', markdown);
    if (!draft.ok) throw new Error(draft.error);
    return draft.path;
  }, text);
  await page.reload();
  await ready(page);
  await page.waitForFunction(() => document.querySelector('#editor .brin-reader .wikiembed-missing')?.textContent === 'Gone');
  await page.click('#editor .brin-reader h1');
  await page.keyboard.press('End');
  await page.keyboard.type('!', { delay: 0 });
  await page.waitForSelector('#editor .ProseMirror[contenteditable="true"]');
  await page.waitForFunction(() => document.querySelector('#editor .ProseMirror [data-missing-name]')?.getAttribute('data-missing-name') === 'Gone');
  const stored = () => page.evaluate((draft) => window.brindlemar.readFile(draft).then((read) => (read.ok ? read.content : null)), path);
  await expect.poll(stored, { timeout: 60_000 }).toBe(text.replace('# Gone', '# Gone!'));
  expect(session.errors).toEqual([]);
});

test('a wiki link opened in a new tab names its note and says it is opening while it is read, never "Untitled"', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  const from = await page.evaluate(async () => {
    for (const [name, text] of [['Garden plan.md', '# Garden plan\n\nBeds and seeds\n'], ['Home.md', '# Home\n\n[[Garden plan]]\n']]) {
      const draft = await window.brindlemar.createBrowserDraft(name, text);
      if (!draft.ok) throw new Error(draft.error);
      if (name === 'Home.md') return draft.path;
    }
    return '';
  });
  // Every title and status text the new tab shows, from its first paint.
  await page.context().addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { seen: string[] }).seen = seen;
    new MutationObserver(() => {
      for (const id of ['title-name', 'status-stats']) {
        const text = document.getElementById(id)?.textContent?.trim();
        if (text && seen[seen.length - 1] !== `${id}: ${text}`) seen.push(`${id}: ${text}`);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(`${session.origin}/?${new URLSearchParams({ wiki: 'Garden plan', from })}`);
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Garden plan');
  await page.waitForFunction(() => !document.getElementById('editor')!.hasAttribute('aria-busy'));
  const seen = await page.evaluate(() => (window as unknown as { seen: string[] }).seen);
  // The page's own markup says "Untitled" until start-up has its texts; from then on the note is named.
  const named = seen.indexOf('title-name: Garden plan');
  const opening = seen.indexOf('status-stats: Opening Garden plan…');
  const shown = seen.findIndex((text) => text.startsWith('status-stats: 5 words'));
  expect([named >= 0, opening >= 0, shown > opening]).toEqual([true, true, true]);
  expect(seen.slice(named).filter((text) => /Untitled|: 0 words/.test(text))).toEqual([]);
  expect(session.errors).toEqual([]);
});

test('a folder of the origin-private store, picked as a folder, is still there after a reload', async () => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(() => {
    (window as unknown as { showDirectoryPicker: () => Promise<FileSystemDirectoryHandle> }).showDirectoryPicker = async () =>
      (await navigator.storage.getDirectory()).getDirectoryHandle('Notes', { create: true });
  });
  await page.reload();
  await ready(page);
  const folder = await page.evaluate(async () => {
    const host = window.brindlemar as unknown as { openFolderDialog(): Promise<string> } & typeof window.brindlemar;
    const path = await host.openFolderDialog();
    await host.createWorkspaceFile(path, 'sub/idea.md', '# Idea', true);
    return path;
  });
  expect(folder).toBe('web:/Notes');
  await page.reload();
  await ready(page);
  expect(await page.evaluate(() => window.brindlemar.readFolder('web:/Notes'))).toEqual([
    { type: 'dir', name: 'sub', path: 'web:/Notes/sub', children: [{ type: 'file', name: 'idea.md', path: 'web:/Notes/sub/idea.md' }] },
  ]);
  expect(await page.evaluate(() => window.brindlemar.readFile('web:/Notes/sub/idea.md'))).toEqual({ ok: true, content: '# Idea' });
});

test('a folder copied in through the file input shows each file copied, says where they went, and the Library is a click away', async () => {
  const source = mkdtempSync(join(tmpdir(), 'brindlemar-import-'));
  const trip = join(source, 'Trip');
  mkdirSync(join(trip, 'days'), { recursive: true });
  for (let day = 1; day <= 40; day += 1) writeFileSync(join(trip, 'days', `day ${day}.md`), `# Day ${day}\n`);
  writeFileSync(join(trip, 'plan.md'), '# Plan\n');
  writeFileSync(join(trip, 'notes.json'), '{}');
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(() => {
    Object.defineProperty(window, 'showDirectoryPicker', { value: undefined, configurable: true });
    const seen: string[] = [];
    Object.assign(window, { flashesSeen: seen });
    new MutationObserver(() => {
      const text = document.getElementById('status-flash')?.textContent;
      if (text && seen.at(-1) !== text) seen.push(text);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.reload();
  await ready(page);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#sidebar-add');
  await page.click('#sidebar-add-menu [data-sidebar-action="open-folder"]');
  await (await chooser).setFiles(trip);
  await expect.poll(() => page.textContent('#status-flash')).toBe('Imported 41 files into Trip');
  const seen = await page.evaluate(() => (window as unknown as { flashesSeen: string[] }).flashesSeen);
  expect(seen[0]).toBe('Copying the folder into this browser… 0 of 41 files');
  expect(seen).toContain('Copying the folder into this browser… 41 of 41 files');
  expect(seen.at(-1)).toBe('Imported 41 files into Trip');
  await expect.poll(() => page.textContent('#file-tree')).toContain('plan.md');
  // The sidebar shows the copy, and offers the way back to the Library with its drafts and imports.
  await page.click('#browser-show-library');
  await expect.poll(() => page.textContent('#file-tree .tree-root-name')).toBe('Browser Library');
  expect(await page.locator('#file-tree .tree-root > li > .tree-label .name').allTextContents()).toContain('Folder imports');
  expect(await page.isHidden('#browser-show-library')).toBe(true);
  rmSync(source, { recursive: true, force: true });
});

test('a dropped file opens, and the sidebar shows it in the Library folder it was copied to', async () => {
  session = await openLight('/');
  const { page } = session;
  await ready(page);
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['# Trip\n\nDropped in.\n'], 'Trip.md', { type: 'text/markdown' }));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Trip');
  const active = page.locator('#file-tree .tree-label.active');
  await expect.poll(() => active.textContent()).toContain('Trip.md');
  expect(await active.isVisible()).toBe(true);
  expect(await page.evaluate(() => document.querySelector('#file-tree .tree-label.active')!.closest('li')!.parentElement!.closest('li')!.querySelector('.name')!.textContent)).toBe('Dropped');
  expect(session.errors).toEqual([]);
});

test('Ctrl+O opens a file picked in the browser\'s file picker', async () => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(() => {
    (window as unknown as { showOpenFilePicker: () => Promise<FileSystemFileHandle[]> }).showOpenFilePicker = async () => {
      const file = await (await navigator.storage.getDirectory()).getFileHandle('Picked.md', { create: true });
      const stream = await file.createWritable();
      await stream.write('# Picked\n\nFrom the picker.\n');
      await stream.close();
      return [file];
    };
  });
  await page.reload();
  await ready(page);
  await page.keyboard.press('Control+O');
  await page.waitForFunction(() => document.querySelector('#editor h1')?.textContent === 'Picked');
  // The title bar may follow the document by a moment.
  await expect.poll(() => page.textContent('#title-name')).toBe('Picked.md');
  // The last document is stored after it shows.
  await expect.poll(() => page.evaluate(() => window.brindlemar.getSettings().then((settings) => settings.browserLastDocument))).toBe('web:/Open files/Picked.md');
});

test('Ctrl+Shift+O asks for the folder picker while the key press still allows it, and the chosen folder shows in the sidebar', async () => {
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(() => {
    const seen = ((window as unknown as { pickerAsked: string[] }).pickerAsked = [] as string[]);
    // The browser shows a picker only while the key press that asked is fresh.
    (window as unknown as { showDirectoryPicker: () => Promise<FileSystemDirectoryHandle> }).showDirectoryPicker = async () => {
      seen.push(navigator.userActivation.isActive ? 'allowed' : 'refused');
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('Field notes', { create: true });
      await (await (await folder.getFileHandle('heron.md', { create: true })).createWritable()).close();
      return folder;
    };
  });
  await page.reload();
  await ready(page);
  // Keep what the picker was asked by the end of the key press's own task.
  await page.evaluate(() =>
    window.addEventListener(
      'keydown',
      (event) => {
        if (event.code !== 'KeyO') return;
        setTimeout(() => ((window as unknown as { askedInTask: string[] }).askedInTask = [...(window as unknown as { pickerAsked: string[] }).pickerAsked]));
      },
      { capture: true },
    ),
  );
  // A click in the document and a few keys, as a user starts writing: the editor takes them over from the reader meanwhile.
  await page.locator('#editor h1').click();
  await page.keyboard.type('Heron');
  await page.keyboard.press('Control+Shift+KeyO');
  await expect.poll(() => page.evaluate(() => (window as unknown as { askedInTask?: string[] }).askedInTask)).toEqual(['allowed']);
  await page.waitForSelector('#file-tree >> text=heron.md');
  expect(session.errors).toEqual([]);
});

test('a note of a copied folder renamed from the sidebar updates the links to it, table cells included, and nothing else', async () => {
  const source = mkdtempSync(join(tmpdir(), 'brin-links-'));
  const notes = join(source, 'notes');
  const texts: Record<string, string> = {
    'plan.md': '# Plan\n\nSow beans.\n',
    'ideas.md': '# Ideas\n\nSee [[plan]] and [[plan#Plan|the plan]].\n\n| a | b |\n|---|---|\n| [[plan\\|alias]] | x |\n\n[rel](plan.md)\n',
    'sub/deep.md': '# Sub\n\n[up](../plan.md) [[plan]] [jp](../日本/メモ.md)\n',
    '日本/メモ.md': '# メモ\n\n[[plan]]\n',
  };
  for (const [path, text] of Object.entries(texts)) {
    mkdirSync(join(notes, path, '..'), { recursive: true });
    writeFileSync(join(notes, path), text);
  }
  session = await openLight('/');
  const { page } = session;
  await page.context().addInitScript(() => Object.defineProperty(window, 'showDirectoryPicker', { value: undefined, configurable: true }));
  await page.reload();
  await ready(page);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btn-open-folder');
  await (await chooser).setFiles(notes);
  const folder = 'web:/Browser Library/Folder imports/notes/';
  const stored = (path: string) => page.evaluate((file) => window.brindlemar.readFile(file).then((read) => (read.ok ? read.content : null)), folder + path);
  await page.click(`#file-tree .tree-label[data-path="${folder}plan.md"]`);
  await expect.poll(() => page.textContent('#title-name')).toBe('plan.md');
  // The copy keeps every link as written.
  for (const [path, text] of Object.entries(texts)) expect(await stored(path)).toBe(text);

  await page.click('#browser-rename-markdown');
  await page.waitForFunction(() => document.activeElement?.id === 'title-name-input');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('roadmap');
  await page.keyboard.press('Enter');
  await expect.poll(() => page.textContent('#modal-message')).toBe('Update 7 links in 3 notes?');
  // Update links sits beside Cancel, never alone on a row, even where the three buttons do not fit one row.
  const rows = () =>
    page.evaluate(() => ['discard', 'cancel', 'save'].map((choice) => Math.round(document.querySelector(`#modal [data-choice="${choice}"]`)!.getBoundingClientRect().top)));
  const [, cancelTop, saveTop] = await rows();
  expect(saveTop).toBe(cancelTop);
  await page.evaluate(() => (document.getElementById('modal')!.style.width = '300px'));
  const [discardNarrow, cancelNarrow, saveNarrow] = await rows();
  expect([saveNarrow === cancelNarrow, discardNarrow < cancelNarrow]).toEqual([true, true]);
  await page.evaluate(() => document.getElementById('modal')!.style.removeProperty('width'));
  await page.click('#modal [data-choice="save"]');
  await expect.poll(() => page.textContent('#title-name')).toBe('roadmap.md');
  await expect.poll(() => page.textContent('#status-flash')).toBe('Renamed to roadmap.md · Updated 7 links in 3 notes');
  // A link without a label keeps the words it showed.
  await expect.poll(() => stored('ideas.md')).toBe('# Ideas\n\nSee [[roadmap|plan]] and [[roadmap#Plan|the plan]].\n\n| a | b |\n|---|---|\n| [[roadmap\\|alias]] | x |\n\n[rel](roadmap.md)\n');
  expect(await stored('sub/deep.md')).toBe('# Sub\n\n[up](../roadmap.md) [[roadmap|plan]] [jp](../日本/メモ.md)\n');
  expect(await stored('日本/メモ.md')).toBe('# メモ\n\n[[roadmap|plan]]\n');
  expect(await stored('roadmap.md')).toBe(texts['plan.md']);
  expect(await stored('plan.md')).toBeNull();
  rmSync(source, { recursive: true, force: true });
});
