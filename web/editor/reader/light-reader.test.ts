import { afterEach, beforeEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import { createLightReader, type LightReader } from './light-reader';
import type { EditIntent } from './edit-intent';

let reader: LightReader | undefined;
const regions = { refresh: vi.fn(), destroy: vi.fn() };

beforeEach(() => {
  document.body.innerHTML = '<div id="editor-wrap"><div id="editor"></div><div id="source-editor"></div></div>';
  regions.refresh.mockClear();
  regions.destroy.mockClear();
});
afterEach(() => reader?.destroy());

const make = (options: Parameters<typeof createLightReader>[0] = {}) =>
  (reader = createLightReader({ enhanceWideContent: () => regions, ...options }));
const article = () => document.querySelector<HTMLElement>('#editor .brin-reader')!;
const typeKey = (target: Element, key: string) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('rendering', () => {
  test('builds the editor-shaped page without the front matter', async () => {
    make();
    document.getElementById('source-editor')!.hidden = false;
    await reader!.load('---\ntitle: x\n---\n# Über uns!\n\nSee [site](https://example.org) & more.\n\n- [ ] task\n');
    const page = document.querySelector('#editor > div')!;
    expect(page.className).toBe('milkdown brin-reader-page');
    expect(article().getAttribute('role')).toBe('document');
    expect(article().tabIndex).toBe(0);
    expect(article().getAttribute('aria-label')).toBe('Document · focus to edit');
    expect(article().querySelector('h1')?.id).toBe('über-uns');
    expect(article().textContent).not.toContain('title: x');
    expect(article().querySelector('a')?.getAttribute('rel')).toBe('noreferrer');
    expect(article().querySelector('.task-list-item input[type="checkbox"]')?.hasAttribute('disabled')).toBe(true);
    expect(document.getElementById('source-editor')!.hidden).toBe(true);
    expect(regions.refresh).toHaveBeenCalled();
  });

  test('raw HTML is shown as text', async () => {
    make();
    await reader!.load('<img src=x onerror="alert(1)">');
    expect(article().querySelector('img')).toBeNull();
  });

  test('a diagram whose renderer cannot load says so; the rest reads normally', async () => {
    make({ loadMermaidHydrator: () => Promise.reject(new Error('offline')) });
    const records = await reader!.load('Intro\n\n```mermaid\ngraph TD; A-->B\n```\n');
    expect(records).toEqual([]);
    const block = article().querySelector('[data-brindlemar-mermaid]')!;
    expect(block.getAttribute('data-brindlemar-mermaid')).toBe('error');
    expect(block.querySelector('.mermaid-status')?.textContent).toBe('Diagram renderer unavailable: offline');
    expect(article().querySelector('p')?.textContent).toBe('Intro');
  });

  test('a hydrator that is no function is the renderer being unavailable; a stale render answers nothing', async () => {
    make({ loadMermaidHydrator: () => 42 });
    await reader!.load('```mermaid\nA\n```\n');
    expect(article().querySelector('.mermaid-status')?.textContent).toBe('Diagram renderer unavailable: The Mermaid renderer is unavailable.');
    const hydrate = vi.fn(async () => [{ id: 'd', status: 'rendered', error: null }]);
    make({ loadMermaidHydrator: () => hydrate });
    const first = reader!.load('```mermaid\nA\n```\n');
    await reader!.load('plain');
    expect(await first).toEqual([]);
    expect(hydrate).not.toHaveBeenCalled();
  });

  test('formulas are drawn as the editor draws them, each block keeping its source line; a text without a dollar loads no math', async () => {
    const loadMathRules = vi.fn(async () => (await import('./reader-math')).mathRules);
    make({ loadMathRules });
    await reader!.load('Plain text.\n');
    expect(loadMathRules).not.toHaveBeenCalled();
    await reader!.load('Inline $a^2$ here.\n\n$$\n\\frac{1}{3}\n$$\n\nPrice 5 $ only.\n');
    const inline = article().querySelector('p span[data-type="math_inline"] .katex');
    expect(inline?.querySelector('annotation')?.textContent).toBe('a^2');
    const block = article().querySelector('.katex-block');
    expect([block?.getAttribute('data-source-line'), block?.querySelector('annotation')?.textContent?.trim()]).toEqual(['2', '\\frac{1}{3}']);
    expect(article().querySelectorAll('p')[2]?.textContent).toBe('Price 5 $ only.');
    expect(loadMathRules).toHaveBeenCalledTimes(1);
  });

  test('formulas show as written when the math renderer cannot load, and the next document tries again', async () => {
    const loadMathRules = vi.fn(() => Promise.reject(new Error('offline')));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    make({ loadMathRules });
    await reader!.load('Inline $a^2$ here.\n');
    expect(article().textContent).toBe('Inline $a^2$ here.\n');
    await reader!.load('Again $b$.\n');
    expect(loadMathRules).toHaveBeenCalledTimes(2);
  });

  test('missing roots are refused', () => {
    expect(() => createLightReader({ root: null })).toThrow(new TypeError('Reader roots are unavailable'));
  });
});

describe('long documents', () => {
  // Sections of about 160 characters: 400 of them are several pieces.
  const sections = (prefix: string, count: number) =>
    Array.from({ length: count }, (_, index) => `## ${prefix} ${index}\n\nParagraph ${index} of ${prefix} with *emphasis* and a [link](https://example.org/${index}).\n\n- [ ] task ${index}\n`).join('\n');
  const headings = () => [...article().querySelectorAll('h2')].map((heading) => heading.textContent);
  const expected = (prefix: string, count: number) => Array.from({ length: count }, (_, index) => `${prefix} ${index}`);

  test('shows the first piece at once and ends with the whole document, in order', async () => {
    make();
    const loading = reader!.load(sections('Alpha', 400));
    const early = headings().length;
    expect(early).toBeGreaterThan(0);
    expect(early).toBeLessThan(400);
    expect(article().getAttribute('aria-busy')).toBe('true');
    expect(await loading).toEqual([]);
    expect(article().hasAttribute('aria-busy')).toBe(false);
    expect(headings()).toEqual(expected('Alpha', 400));
    expect(new Set([...article().querySelectorAll('h2')].map((heading) => heading.id)).size).toBe(400);
    expect(article().querySelectorAll('.task-list-item input[type="checkbox"]')).toHaveLength(400);
  });

  test('a document loaded while the previous one is still rendering never mixes with it', async () => {
    make();
    const first = reader!.load(sections('Alpha', 400));
    const second = reader!.load(sections('Beta', 300));
    expect(await first).toEqual([]);
    await second;
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(document.querySelectorAll('#editor .brin-reader')).toHaveLength(1);
    expect(headings()).toEqual(expected('Beta', 300));
  });

  test('a heading not yet rendered is scrolled to once it is; destroying stops the rendering', async () => {
    const scrolled: string[] = [];
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.textContent ?? '');
    };
    onTestFinished(() => void (Element.prototype.scrollIntoView = original));
    make();
    const loading = reader!.load(sections('Alpha', 400));
    reader!.navigateToHeading(399);
    expect(scrolled).toEqual([]);
    await loading;
    await settle();
    expect(scrolled).toEqual(['Alpha 399']);

    const stopped = reader!.load(sections('Beta', 400));
    reader!.destroy();
    expect(await stopped).toEqual([]);
    expect(headings().length).toBeLessThan(400);
  });

  test('a place of the text, front matter included, is scrolled to by the block that shows it once that is in', async () => {
    const scrolled: string[] = [];
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.textContent?.split('\n')[0] ?? '');
    };
    onTestFinished(() => void (Element.prototype.scrollIntoView = original));
    make();
    const text = `---\ntitle: x\n---\n${sections('Alpha', 400)}`;
    const loading = reader!.load(text);
    // Inside the paragraph under the 300th heading.
    reader!.revealOffset(text.indexOf('Paragraph 300 of') + 5);
    await loading;
    await settle();
    expect(scrolled).toEqual(['Paragraph 300 of Alpha with emphasis and a link.']);
    reader!.revealOffset(0);
    await settle();
    expect(scrolled.at(-1)).toBe('Alpha 0');
  });
});

describe('hand-over', () => {
  test('keys typed while the first intent is handed over are queued and delivered in order, caret keys among them', async () => {
    const delivered: string[] = [];
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    make({
      onEditIntent: async (intent: EditIntent) => {
        delivered.push(intent.key ?? intent.type);
        if (delivered.length === 1) await gate;
        return true;
      },
    });
    await reader!.load('Hello');
    const paragraph = article().querySelector('p')!;
    for (const key of ['a', 'b', 'ArrowLeft', 'c']) typeKey(paragraph, key);
    typeKey(document.body, 'd');
    release();
    await settle();
    expect(delivered).toEqual(['a', 'b', 'ArrowLeft', 'c', 'd']);
  });

  test('keys and shortcuts that arrive before the press they were typed after follow it; those typed before the press stay out', async () => {
    const delivered: string[] = [];
    make({ onEditIntent: (intent: EditIntent) => void delivered.push(intent.key ?? intent.type) });
    await reader!.load('Hello');
    // Event times as the engine stamps them: when the user acted, not when the page got the event.
    const at = <E extends Event>(event: E, time: number) => Object.defineProperty(event, 'timeStamp', { value: time });
    const key = (name: string, time: number) => document.body.dispatchEvent(at(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }), time));
    const shortcut = (name: string, time: number) =>
      document.body.dispatchEvent(at(new KeyboardEvent('keydown', { key: name, ctrlKey: true, bubbles: true, cancelable: true }), time));
    key('x', 100);
    shortcut('y', 150);
    key('a', 300);
    shortcut('z', 305);
    key('b', 310);
    article().querySelector('p')!.dispatchEvent(at(new MouseEvent('pointerdown', { button: 0, bubbles: true, cancelable: true }), 200));
    key('c', 320);
    await settle();
    expect(delivered).toEqual(['pointerdown', 'a', 'z', 'b', 'c']);
  });

  test('a shortcut nothing on the page took is kept in order; idle once everything is delivered', async () => {
    const delivered: string[] = [];
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    make({
      onEditIntent: async (intent: EditIntent) => {
        delivered.push(`${intent.ctrlKey ? 'Ctrl+' : ''}${intent.key ?? intent.type}`);
        if (delivered.length === 1) await gate;
        return true;
      },
    });
    await reader!.load('Hello');
    const paragraph = article().querySelector('p')!;
    let idle = false;
    typeKey(paragraph, 'a');
    void reader!.whenIdle().then(() => (idle = true));
    const taken = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true });
    document.addEventListener('keydown', (event) => event.preventDefault(), { once: true });
    paragraph.dispatchEvent(taken);
    paragraph.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true }));
    typeKey(paragraph, 'b');
    await settle();
    expect(idle).toBe(false);
    release();
    await settle();
    expect(delivered).toEqual(['a', 'Ctrl+z', 'b']);
    expect(idle).toBe(true);
  });

  test('holds edits while typed text waits behind a press for the editor, not while only a press or caret keys wait; tells each change', async () => {
    let release = () => {};
    let gate = new Promise<void>((resolve) => (release = resolve));
    const told: boolean[] = [];
    make({
      onEditIntent: async () => {
        await gate;
        return true;
      },
      onHeldKeysChange: () => told.push(reader!.holdsEdits),
    });
    await reader!.load('Hello');
    const paragraph = article().querySelector('p')!;
    paragraph.dispatchEvent(new MouseEvent('pointerdown', { button: 0, bubbles: true, cancelable: true }));
    typeKey(paragraph, 'ArrowLeft');
    await settle();
    expect(reader!.holdsEdits).toBe(false);
    typeKey(paragraph, 'a');
    expect(reader!.holdsEdits).toBe(true);
    release();
    await reader!.whenIdle();
    expect(reader!.holdsEdits).toBe(false);

    gate = new Promise<void>((resolve) => (release = resolve));
    typeKey(paragraph, 'Backspace');
    await settle();
    expect(reader!.holdsEdits).toBe(true);
    release();
    await reader!.whenIdle();
    expect(reader!.holdsEdits).toBe(false);
    // The press, the caret key, the letter, the hand-over's end; the Backspace and its hand-over's end.
    expect(told).toEqual([false, false, true, false, true, false]);
  });

  test('a locked reader hands nothing over and drops what was queued', async () => {
    const onEditIntent = vi.fn(() => true);
    make({ onEditIntent });
    await reader!.load('Hello');
    reader!.setReadingMode(true);
    typeKey(article(), 'a');
    expect(onEditIntent).not.toHaveBeenCalled();
    expect(document.getElementById('editor')!.classList.contains('brin-reader-locked')).toBe(true);
    expect(article().tabIndex).toBe(-1);
    expect(article().getAttribute('aria-label')).toBe('Document reading view');
    reader!.destroy();
    expect(document.getElementById('editor')!.classList.contains('brin-reader-locked')).toBe(false);
    expect(regions.destroy).toHaveBeenCalled();
  });

  test('a dead key composes in the capture field; the composed text is handed over once', async () => {
    const intents: EditIntent[] = [];
    make({ onEditIntent: (intent: EditIntent) => void intents.push(intent) });
    await reader!.load('Hello');
    typeKey(article().querySelector('p')!, 'Dead');
    const field = document.querySelector<HTMLTextAreaElement>('.brin-composed-input-capture')!;
    expect(document.activeElement).toBe(field);
    expect(field.getAttribute('aria-label')).toBe('Text input capture');
    let ended = false;
    void reader!.waitForPendingComposition().then(() => (ended = true));
    field.dispatchEvent(new CompositionEvent('compositionstart'));
    field.value = 'é';
    field.dispatchEvent(new CompositionEvent('compositionend', { data: 'é' }));
    await settle();
    expect(intents.map((intent) => [intent.data, intent.inputType, intent.context])).toEqual([['é', 'insertCompositionText', 'Hello']]);
    expect(ended).toBe(true);
    expect(field.value).toBe('');
  });
});
