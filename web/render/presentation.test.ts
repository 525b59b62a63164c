import { afterEach, describe, expect, test, vi } from 'vitest';
import { pendingImageSource } from './image-source';
import { presentMarkdown, type Presentation } from './presentation';
import { splitSlides } from './slides';

vi.mock('../i18n', () => ({
  lookupMessage: (key: string) => ({
    'presentation.title': 'Presentation',
    'presentation.close': 'Close presentation',
    'presentation.previous': 'Previous slide',
    'presentation.next': 'Next slide',
  })[key] ?? `missing ${key}`,
}));

describe('slides', () => {
  test.each([
    ['heading, paragraph, rule, paragraph', '# Title\n\nIntro\n\n---\n\nSecond\n', ['# Title\n\nIntro\n\n', '\nSecond\n']],
    ['level 1 and 2 headings start slides, level 3 does not', 'lead\n# A\ntext\n## B\n### C\n', ['lead\n', '# A\ntext\n', '## B\n### C\n']],
    ['setext headings and front matter', '---\ntitle: x\n---\nA\n===\nB\n---\n', ['A\n===\n', 'B\n---\n']],
    ['rules and headings inside lists and quotes stay', '- a\n\n  ---\n> # quoted\n', ['- a\n\n  ---\n> # quoted\n']],
    ['rules inside code stay', '```\n---\n# x\n```\n', ['```\n---\n# x\n```\n']],
    ['blank chunks are dropped', '***\n\n   \n___\n# Only\n', ['# Only\n']],
    ['an empty document gives one empty slide', '', ['']],
    [
      'a footnote follows each slide that cites it, and a slide of definitions alone is dropped',
      '# A\n\nTide[^t].\n\n# B\n\nCrane[^c] and tide[^t].\n\n# C\n\nNone.\n\n[^t]: High at noon.\n[^c]: Slow\n    in wind.\n',
      [
        '# A\n\nTide[^t].\n\n[^t]: High at noon.\n',
        '# B\n\nCrane[^c] and tide[^t].\n\n[^c]: Slow\n    in wind.\n\n[^t]: High at noon.\n',
        '# C\n\nNone.\n\n',
      ],
    ],
    ['a definition in code or without a citation stays as written', '```\n[^x]: code\n```\n\n[^y]: unused\n', ['```\n[^x]: code\n```\n\n']],
  ])('%s', (_name, markdown, slides) => {
    expect(splitSlides(markdown)).toEqual(slides);
  });
});

describe('presentation view', () => {
  let shown: Presentation | null = null;
  afterEach(() => {
    shown?.close();
    shown = null;
    document.body.replaceChildren();
  });

  const view = () => document.getElementById('presentation-view')!;
  const counter = () => view().querySelector('.presentation-counter')!.textContent;
  const press = (key: string) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event;
  };

  test('opens as a labelled modal dialog with localized controls and the first slide', () => {
    shown = presentMarkdown('# One\n\n---\n\n# Two [[Link]]\n');
    const dialog = view();
    expect(dialog.tagName).toBe('DIALOG');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)?.textContent).toBe('Presentation');
    expect([...dialog.querySelectorAll('button')].map((button) => button.getAttribute('aria-label')))
      .toEqual(['Close presentation', 'Previous slide', 'Next slide']);
    expect(counter()).toBe('1 / 2');
    expect(dialog.querySelector('.presentation-stage article h1')?.textContent).toBe('One');
    expect(document.activeElement).toBe(dialog.querySelector('.presentation-stage'));
    expect([shown.index, shown.length]).toEqual([0, 2]);
  });

  test('keys move within the slides, are kept from the page, and Escape closes', () => {
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    shown = presentMarkdown('# A\n# B\n# C\n# D\n', { title: 'Deck' });
    const previous = view().querySelector<HTMLButtonElement>('.presentation-previous')!;
    const next = view().querySelector<HTMLButtonElement>('.presentation-next')!;
    expect(previous.disabled).toBe(true);
    const steps: [string, number][] = [
      ['ArrowLeft', 0], ['ArrowRight', 1], [' ', 2], ['PageDown', 3], ['ArrowRight', 3],
      ['PageUp', 2], ['Home', 0], ['End', 3],
    ];
    for (const [key, index] of steps) {
      expect(press(key).defaultPrevented).toBe(true);
      expect(shown.index).toBe(index);
    }
    expect(next.disabled).toBe(true);
    expect(counter()).toBe('4 / 4');
    expect(view().querySelector('h1')?.textContent).toBe('D');
    press('a');
    expect(pageKeys).toHaveBeenCalledTimes(1);
    press('Escape');
    expect(document.getElementById('presentation-view')).toBeNull();
    press('ArrowLeft');
    expect(shown.index).toBe(3);
    window.removeEventListener('keydown', pageKeys);
  });

  test('closing gives focus back to the element that had it', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    shown = presentMarkdown('x');
    view().querySelector<HTMLButtonElement>('.presentation-close')!.click();
    expect(document.getElementById('presentation-view')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  test('each slide carries the bibliography of its own citations', () => {
    shown = presentMarkdown('# A\n[@a]\n# B\nno citations\n', { bibliography: '@misc{a, title={Alpha}}' });
    expect(view().querySelector('section.bibliography li')?.textContent).toContain('Alpha');
    shown.next();
    expect(view().querySelector('section.bibliography')).toBeNull();
  });

  test('a picture is read by its name; one that cannot be read shows its description or file name', async () => {
    shown = presentMarkdown('# A\n![[Engelbart.jpg|120]] ![[Missing.png]] ![b](gone.png) ![](../Attachments/Some%20Gone.png)', {
      sourcePath: '/v/en/Some folder/Talk.md',
      readAssetDataUrl: async (_path, reference) =>
        reference === 'Engelbart.jpg' ? { ok: true, dataUrl: 'data:image/jpeg;base64,QQ==' } : { ok: false, error: 'picture left out' },
    });
    await vi.waitFor(() =>
      expect([...view().querySelectorAll('.wikiembed-missing')].map((name) => name.textContent)).toEqual(['Missing.png', 'b', 'Some Gone.png']),
    );
    expect([...view().querySelectorAll('img')].map((image) => `${image.getAttribute('src')} ${image.getAttribute('width')}`)).toEqual([
      'data:image/jpeg;base64,QQ== 120',
    ]);
  });

  test('local images are read beside the document; answers for a slide left behind are dropped', async () => {
    const reads: string[] = [];
    let release: () => void = () => undefined;
    const slowRead = new Promise<void>((done) => { release = done; });
    shown = presentMarkdown('![a](img/a.png) ![w](https://x.example/w.png) ![p](//x.example/p.png)\n# B\n![b](img/b.png)', {
      sourcePath: '/docs/talk.md',
      readAssetDataUrl: async (documentPath, reference) => {
        reads.push(`${documentPath}|${reference}`);
        if (reference === 'img/a.png') await slowRead;
        return { ok: true, dataUrl: `data:image/png;base64,${reference}` };
      },
    });
    // Until read, a local image holds its source without asking the page's server for it.
    const firstImages = [...view().querySelectorAll('img')].map((image) => image.getAttribute('src'));
    expect(firstImages).toEqual([pendingImageSource('img/a.png'), 'https://x.example/w.png', '//x.example/p.png']);
    expect(firstImages[0]).toMatch(/^data:,/);
    const firstImage = view().querySelector('img')!;
    shown.next();
    release();
    await new Promise((done) => setTimeout(done, 0));
    expect(firstImage.getAttribute('src')).toBe(pendingImageSource('img/a.png'));
    expect(view().querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,img/b.png');
    expect(reads).toEqual(['/docs/talk.md|img/a.png', '/docs/talk.md|img/b.png']);
  });
});
