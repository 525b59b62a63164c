import { describe, expect, test } from 'vitest';
import { alignInSteps, buildAlignment, findAnchor, finish, realignAfterEdit, sourceRangeAtVisual, type Alignment } from './alignment';
import { commonLength, commonSuffixLength, dominantLineEnding, normalizeLineBreaks, withLineBreaksOf } from '../../core';
import { createFidelityReconciler } from './fidelity-reconciler';
import { trimSyntheticFinalNewline } from './final-newline';
import { findChangedRange, inlineLinkDestinations } from './visual-edit';

/** An alignment as a compact picture: "=ab -x +y" (equal, source only, visual only). */
const picture = (alignment: Alignment) =>
  alignment.spans
    .map((span) => {
      const mark = span.type === 'equal' ? '=' : span.type === 'source' ? '-' : '+';
      const text = span.type === 'visual' ? alignment.visual.slice(span.visualStart, span.visualEnd) : alignment.source.slice(span.sourceStart, span.sourceEnd);
      return mark + text;
    })
    .join(' ');

/** Spans must tile both texts, and equal spans must hold equal text. */
function expectConsistent(alignment: Alignment) {
  let s = 0;
  let v = 0;
  for (const span of alignment.spans) {
    expect([span.sourceStart, span.visualStart]).toEqual([s, v]);
    if (span.type === 'equal') expect(alignment.source.slice(span.sourceStart, span.sourceEnd)).toBe(alignment.visual.slice(span.visualStart, span.visualEnd));
    if (span.type === 'source') expect(span.visualEnd).toBe(span.visualStart);
    if (span.type === 'visual') expect(span.sourceEnd).toBe(span.sourceStart);
    expect(span.sourceEnd - span.sourceStart + span.visualEnd - span.visualStart).toBeGreaterThan(0);
    s = span.sourceEnd;
    v = span.visualEnd;
  }
  expect([s, v]).toEqual([alignment.source.length, alignment.visual.length]);
}

describe('line breaks', () => {
  test.each([
    ['a\r\nb\rc\n', 'a\nb\nc\n', [0, 1, 3, 4, 5, 6, 7]],
    ['\r\n\r', '\n\n', [0, 2, 3]],
    ['a\nb', 'a\nb', [0, 1, 2, 3]],
    ['', '', [0]],
  ])('CR LF and lone CR become LF; positions map back into the raw text: %j', (raw, text, offsets) => {
    const normalized = normalizeLineBreaks(raw);
    expect(normalized.text).toBe(text);
    expect(offsets.map((_, k) => normalized.rawIndex(k))).toEqual(offsets);
  });

  test.each([
    ['a\r\nb\r\nc', 'a\nbX\nc', 'a\r\nbX\r\nc'],
    ['a\r\nb\r\nc', 'a\nb\nnew\nc', 'a\r\nb\r\nnew\r\nc'],
    ['a\r\nb\r\nc', 'a\nbc', 'a\r\nbc'],
    // Mixed line breaks outside the change stay as they were; new ones take the dominant ending.
    ['a\nb\r\nc\r\nd\re', 'a\nb\nc\nd\nXe', 'a\nb\r\nc\r\nd\rXe'],
    ['a\nb\r\nc\r\nd', 'a\nb\n\nc\nd', 'a\nb\r\n\r\nc\r\nd'],
    ['\uFEFFa\r\n', '\uFEFFa\r\n'.replace('\r', ''), '\uFEFFa\r\n'],
    ['a\nb', 'a\nbc', 'a\nbc'],
  ])('an edit of the LF form of %j keeps its other line breaks', (raw, edited, expected) => {
    expect(withLineBreaksOf(raw, edited)).toBe(expected);
  });
});

describe('alignment', () => {
  test.each([
    ['*a* b', '_a_ b', '-* +_ =a -* +_ = b'],
    ['x <!-- c --> y', 'x  y', '=x  -<!-- c --> = y'],
    ['Tom &amp; Jerry', 'Tom & Jerry', '=Tom & -amp; = Jerry'],
    ['', 'abc', '+abc'],
    ['abc', '', '-abc'],
    ['same', 'same', '=same'],
  ])('%j against %j', (source, visual, expected) => {
    const alignment = buildAlignment(source, visual);
    expectConsistent(alignment);
    expect(picture(alignment)).toBe(expected);
  });

  test('a difference past 1,024 edit steps falls back to the anchored scan and still tiles both texts', () => {
    const words = Array.from({ length: 900 }, (_, index) => `w${index}`);
    const source = words.map((word) => `*${word}*`).join(' ');
    const visual = words.map((word) => `_${word}_`).join(' ');
    const alignment = buildAlignment(source, visual);
    expectConsistent(alignment);
    const equalText = alignment.spans.filter((span) => span.type === 'equal').reduce((sum, span) => sum + span.sourceEnd - span.sourceStart, 0);
    expect(equalText).toBe(source.length - 2 * words.length);
  });

  test('a long text with no line of its own, every line respelled, and a long stretch only the source holds is aligned line by line', () => {
    const lines = (bullet: string, count: number) => `${bullet} item\n`.repeat(count);
    const hidden = `<!--${'x'.repeat(50_000)}-->\n`;
    const alignment = buildAlignment(lines('-', 4_000) + hidden + lines('-', 4_000), lines('*', 8_000));
    expectConsistent(alignment);
    // Only the bullets and the hidden stretch differ.
    const equalText = alignment.spans.filter((span) => span.type === 'equal').reduce((sum, span) => sum + span.sourceEnd - span.sourceStart, 0);
    expect(equalText).toBe(8_000 * ' item\n'.length);
    expect(alignment.spans.some((span) => span.type === 'source' && alignment.source.slice(span.sourceStart, span.sourceEnd).includes(hidden))).toBe(true);
  });

  test('aligning in steps hands back control on a long document and ends as aligning at once; the guard refuses changes until it is done', () => {
    const source = Array.from({ length: 3000 }, (_, index) => `- item *${index % 7}*\n`).join('');
    const visual = source.replace(/^- /gm, '* ');
    let steps = 0;
    const stepped = alignInSteps(source, visual);
    for (let step = stepped.next(); !step.done; step = stepped.next()) steps += 1;
    expect(steps).toBeGreaterThan(1);
    expect(finish(alignInSteps(source, visual))).toEqual(buildAlignment(source, visual));

    const reconciler = createFidelityReconciler(source);
    const starting = reconciler.initializeInSteps(visual);
    starting.next();
    const edited = visual.replace('item *3*', 'item *3* more');
    expect(reconciler.reconcile(edited).reason).toBe('not-initialized');
    expect(finish(starting)).toBe(source);
    expect(reconciler.reconcile(edited)).toMatchObject({ reason: 'applied', markdown: source.replace('item *3*', 'item *3* more') });
  });

  test('anchors take the nearest common substring and need at least two characters', () => {
    expect(finish(findAnchor('xxhello world', 0, 'yhello world', 0))).toEqual({ sourceOffset: 2, visualOffset: 1 });
    expect(finish(findAnchor('ab', 1, 'cd', 1))).toBeNull();
  });

  test('a visual position maps to every source position it may stand for', () => {
    const alignment = buildAlignment('a<!--c-->b', 'ab');
    expect(sourceRangeAtVisual(alignment, 1)).toEqual({ minimum: 1, maximum: 9 });
    expect(sourceRangeAtVisual(alignment, 2)).toEqual({ minimum: 10, maximum: 10 });
    expect(sourceRangeAtVisual(buildAlignment('', ''), 0)).toEqual({ minimum: 0, maximum: 0 });
    expect(sourceRangeAtVisual(alignment, 3)).toBeNull();
  });
});

describe('pieces of the edit', () => {
  test.each([0, 31, 32, 33, 1055, 1056, 1057, 2079, 2999])('common lengths count to a difference at %i, across the blocks compared at once', (at) => {
    const text = Array.from({ length: 3000 }, (_, index) => 'abcdefg\n'[index % 8]).join('');
    const changed = `${text.slice(0, at)}#${text.slice(at + 1)}`;
    expect(commonLength(text, 0, changed, 0)).toBe(at);
    expect(commonLength(`xy${text}`, 2, `z${changed}`, 1)).toBe(at);
    expect(commonSuffixLength(text, changed, 3000)).toBe(2999 - at);
    expect(commonSuffixLength(text, changed, 100)).toBe(Math.min(100, 2999 - at));
  });

  test('changed range counts the suffix only past the prefix', () => {
    expect(findChangedRange('aaa', 'aaaa')).toEqual({ start: 3, end: 3, replacement: 'a' });
    expect(findChangedRange('abcd', 'aXd')).toEqual({ start: 1, end: 3, replacement: 'X' });
  });

  test('inline link destinations: nested parentheses, escapes, unclosed ones left out', () => {
    const text = '[a](x(y)z) \\[b](no) [c](d\\)e) [u](open\n)';
    expect(inlineLinkDestinations(text).map(({ start, end }) => text.slice(start, end))).toEqual(['x(y)z', 'd\\)e']);
  });

  test.each([
    ['source lacks the final newline', 'a', 'a\n', 'ab\n', false, ['a', 'ab', false]],
    ['late newline allowed', 'a\n', 'a\n', 'ab\n\n', true, ['a\n', 'ab\n', true]],
    ['late newline not allowed', 'a\n', 'a\n', 'ab\n\n', false, ['a\n', 'ab\n\n', false]],
    ['nothing synthetic', 'a\n', 'a\n', 'ab\n', true, ['a\n', 'ab\n', false]],
  ] as const)('synthetic final newline: %s', (_, source, previous, next, allow, [p, n, consumed]) => {
    expect(trimSyntheticFinalNewline(source, previous, next, allow)).toEqual({ previous: p, next: n, consumedLateSyntheticFinalNewline: consumed });
  });
});

/** Reconciles `edits` one after another from a reconciler initialised on `serialization`. */
function run(source: string, serialization: string, edits: string[], allowLate = false) {
  const reconciler = createFidelityReconciler(source);
  reconciler.initialize(serialization, { allowLateSyntheticFinalNewline: allowLate });
  return edits.map((edit) => reconciler.reconcile(edit));
}

describe('reconciliation', () => {
  test('before initialize nothing is reconciled', () => {
    expect(createFidelityReconciler('a').reconcile('b')).toEqual({ markdown: 'a', changed: false, safe: false, reason: 'not-initialized' });
  });

  test.each([
    ['typing at the end of a source without a final newline adds no newline', 'Hello', 'Hello\n', 'Hello world\n', 'Hello world'],
    ['editing words beside differently spelled emphasis keeps the source spelling', '*Hi* there\n', '_Hi_ there\n', '_Hi_ there all\n', '*Hi* there all\n'],
    ['inserting where source-only text sits inserts before it', 'a<!-- x -->b\n', 'ab\n', 'aZb\n', 'aZ<!-- x -->b\n'],
    ['a line break typed into a CR LF document is CR LF; other bytes stay', 'one\r\ntwo\r\nthree\r\n', 'one\ntwo\nthree\n', 'one\ntw\no\nthree\n', 'one\r\ntw\r\no\r\nthree\r\n'],
    ['an edit beside a character reference is applied', 'Tom &amp; Jerry\n', 'Tom & Jerry\n', 'Tom & Jerry!\n', 'Tom &amp; Jerry!\n'],
    // Typed text was saved without the escapes the view spells; finishing the emphasis or formula replaces them.
    ['closing emphasis typed after a pause', 'Some **bold\n', 'Some \\*\\*bold\n', 'Some **bold** x\n', 'Some **bold** x\n'],
    ['closing a formula typed after a pause', 'A $a^2+\n', 'A \\$a^2+\n', 'A $a^2+b$ x\n', 'A $a^2+b$ x\n'],
    ['an edit inside an inline destination of the source is applied with reference links around', '[a][r] and [b](http://x.org)\n\n[r]: http://r.org\n', '[a][r] and [b](http://x.org)\n\n[r]: http://r.org\n', '[a][r] and [b](http://y.org)\n\n[r]: http://r.org\n', '[a][r] and [b](http://y.org)\n\n[r]: http://r.org\n'],
  ])('%s', (_, source, serialization, edit, expected) => {
    const [result] = run(source, serialization, [edit]);
    expect(result).toEqual({ markdown: expected, changed: true, safe: true, reason: 'applied' });
  });

  test.each([
    ['an edit overlapping &amp;', 'Tom &amp; Jerry\n', 'Tom & Jerry\n', 'Tom + Jerry\n', 'normalized-syntax'],
    ['typing right after the & of &amp;', 'Tom &amp; Jerry\n', 'Tom & Jerry\n', 'Tom &x Jerry\n', 'normalized-syntax'],
    ['replacing differently spelled emphasis', '*Hi* there\n', '_Hi_ there\n', '*Hi_ there\n', 'normalized-syntax'],
    ['deleting across source-only text', 'a<!-- x -->b\n', 'ab\n', '\n', 'hidden-source'],
    ['a resolved reference link destination', '[a][r]\n\n[r]: http://r.org\n', '[a](http://r.org)\n', '[a](http://s.org)\n', 'normalized-syntax'],
  ])('refused: %s', (_, source, serialization, edit, reason) => {
    const reconciler = createFidelityReconciler(source);
    reconciler.initialize(serialization);
    expect(reconciler.reconcile(edit)).toEqual({ markdown: source, changed: false, safe: false, reason });
    // A refusal changes nothing: a later edit still applies against the old baseline.
    expect(reconciler.reconcile(serialization).reason).toBe('unchanged');
    expect(reconciler.getMarkdown()).toBe(source);
  });

  test('typed text may be undone, but not a character reference of the file beside it', () => {
    const results = run('Tom &amp; Jerry\n', 'Tom & Jerry\n', ['Tom X& Jerry\n', 'Tom  Jerry\n']);
    expect(results.map(({ markdown, reason }) => [markdown, reason])).toEqual([
      ['Tom X&amp; Jerry\n', 'applied'],
      ['Tom X&amp; Jerry\n', 'normalized-syntax'],
    ]);
  });

  test('a document ending in a list gains no newline; the allowance ends with the first applied change', () => {
    const results = run('- a\n- b\n', '- a\n- b\n', ['- a\n- bc\n\n', '- a\n- bc\n\n\n'], true);
    expect(results[0]).toMatchObject({ markdown: '- a\n- bc\n', reason: 'applied' });
    expect(results[1]).toMatchObject({ markdown: '- a\n- bc\n\n', reason: 'applied' });
  });

  test('without the allowance the late newline is written like any edit', () => {
    expect(run('- a\n', '- a\n', ['- a\n\n'])[0]).toMatchObject({ markdown: '- a\n\n', reason: 'applied' });
  });

  test('successive edits build on each other', () => {
    const results = run('# T\r\n\r\nx &copy; y\r\n', '# T\n\nx © y\n', ['# Title\n\nx © y\n', '# Title\n\nx © yz\n']);
    expect(results.map((result) => result.markdown)).toEqual(['# Title\r\n\r\nx &copy; y\r\n', '# Title\r\n\r\nx &copy; yz\r\n']);
  });
});

describe('randomised visual edits', () => {
  // A stand-in serializer with the habits of the real one: it respells
  // emphasis, resolves references, drops comments, writes LF line breaks and
  // always ends with one newline.
  const shownText = (source: string) => normalizeLineBreaks(source).text.replace(/<!--x-->/g, '').replace(/&amp;/g, '&').replace(/\*/g, '_');
  const serialize = (source: string) => {
    const text = shownText(source);
    return text.endsWith('\n') ? text : `${text}\n`;
  };

  /**
   * Whether `after` is `before` with one range replaced by `inserted`, where the
   * replaced source shows as `removed`: every byte outside that range is kept.
   */
  function replacesOneRange(before: string, after: string, inserted: string, removed: string): boolean {
    const kept = after.length - inserted.length;
    let prefix = 0;
    while (prefix < Math.min(before.length, after.length) && before[prefix] === after[prefix]) prefix += 1;
    let suffix = 0;
    while (suffix < Math.min(before.length, after.length) && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix += 1;
    // The kept head is a common prefix and the kept tail a common suffix.
    for (let start = Math.max(0, kept - suffix); start <= Math.min(prefix, kept, before.length); start += 1) {
      const end = before.length - (kept - start);
      if (end < start) break;
      if (after.slice(start, start + inserted.length) === inserted && shownText(before.slice(start, end)) === removed) return true;
    }
    return false;
  }
  const pieces = ['word', 'ab', ' ', ' ', '*', '&amp;', '<!--x-->', '\n', '\r\n', 'zz'];
  const inserts = ['q', 'rs', ' ', '\n', 'tuv'];

  function randomGenerator(seed: number) {
    let state = seed;
    return (limit: number) => {
      state = (state * 1103515245 + 12345) & 0x7fffffff;
      return state % limit;
    };
  }

  const shortDocument = (random: (limit: number) => number) => Array.from({ length: 1 + random(30) }, () => pieces[random(pieces.length)]).join('');
  // Sections under their own headings that repeat the same text, as a long
  // document does: many more differences than the exact diff takes at once,
  // and text that matches in the wrong section.
  const longDocument = (random: (limit: number) => number) => {
    const repeated = Array.from({ length: 40 }, () => pieces[random(pieces.length)]).join('');
    return Array.from({ length: 200 }, (_, section) => `## Part ${section}\n\n${repeated}${shortDocument(random)}\n\n`).join('');
  };

  // The same lines over and over, none of its own, each respelled by the
  // serializer: blank-line separated paragraphs, or one short line.
  const repetitiveDocument = (random: (limit: number) => number) => {
    const unit = random(2) ? `${shortDocument(random)}\n\n` : `*${pieces[random(pieces.length)]}\n`;
    return unit.repeat(Math.ceil(20_000 / unit.length));
  };

  test.each([
    ['short documents', 400, 4, shortDocument],
    ['long documents', 3, 80, longDocument],
    ['repetitive documents', 4, 60, repetitiveDocument],
  ])('%s: an applied edit reproduces the edited serialization and keeps every source byte outside its range; a refused one changes nothing', (_, rounds, steps, documentOf) => {
    const random = randomGenerator(20261214);
    const reasons = new Set<string>();
    for (let round = 0; round < rounds; round += 1) {
      const source = documentOf(random);
      const reconciler = createFidelityReconciler(source);
      let visual = serialize(source);
      reconciler.initialize(visual);
      let current = source;
      for (let step = 0; step < steps; step += 1) {
        const start = random(visual.length + 1);
        const end = Math.min(visual.length, start + (random(3) === 0 ? 0 : random(6)));
        const next = visual.slice(0, start) + (random(2) ? inserts[random(inserts.length)] : '') + visual.slice(end);
        const result = reconciler.reconcile(next);
        reasons.add(result.reason);
        if (result.reason === 'applied') {
          // Final newlines aside (their own rules are tested above), the new source shows exactly the edited text.
          const shown = (text: string) => serialize(text).replace(/\n+$/, '');
          expect(shown(result.markdown), JSON.stringify({ current, visual, next })).toBe(shown(next));
          // Only the edited range of the source changed: every byte outside it is as it was.
          const trimmed = trimSyntheticFinalNewline(normalizeLineBreaks(current).text, visual, next, false);
          const edit = findChangedRange(trimmed.previous, trimmed.next);
          const inserted = edit.replacement.replace(/\n/g, dominantLineEnding(current));
          const removed = trimmed.previous.slice(edit.start, edit.end);
          expect(replacesOneRange(current, result.markdown, inserted, removed), JSON.stringify({ current, visual, next, result: result.markdown })).toBe(true);
          current = result.markdown;
          visual = next;
        } else {
          expect(['unchanged', 'hidden-source', 'normalized-syntax', 'ambiguous-boundary']).toContain(result.reason);
          expect(result.markdown).toBe(current);
          if (result.reason === 'unchanged') visual = next;
        }
        expect(reconciler.getMarkdown()).toBe(current);
      }
    }
    for (const reason of ['applied', 'hidden-source', 'normalized-syntax']) expect(reasons).toContain(reason);
  });
});

describe('realignment after an edit', () => {
  test('an edit from one equal stretch to another keeps the spans outside it, moved, and tiles both new texts', () => {
    let state = 7;
    const random = (limit: number) => {
      state = (state * 1103515245 + 12345) & 0x7fffffff;
      return state % limit;
    };
    const words = ['alpha ', '*b* ', 'gamma ', '&amp; ', 'delta\n', '<!--c-->'];
    const shown = (text: string) => text.replace(/<!--c-->/g, '').replace(/&amp;/g, '&').replace(/\*/g, '_');
    for (let round = 0; round < 300; round += 1) {
      const source = Array.from({ length: 2 + random(40) }, () => words[random(words.length)]).join('');
      const alignment = buildAlignment(source, shown(source));
      const equal = alignment.spans.filter((span) => span.type === 'equal');
      const first = equal[random(equal.length)];
      const last = equal[Math.min(equal.length - 1, equal.indexOf(first) + random(3))];
      const visualStart = first.visualStart + random(first.visualEnd - first.visualStart + 1);
      const visualEnd = Math.max(visualStart, last.visualStart + random(last.visualEnd - last.visualStart + 1));
      const edit = {
        visualStart,
        visualEnd,
        sourceStart: first.sourceStart + (visualStart - first.visualStart),
        sourceEnd: last.sourceStart + (visualEnd - last.visualStart),
      };
      const text = ['', 'x', 'new words '][random(3)];
      const realigned = realignAfterEdit(
        alignment,
        edit,
        source.slice(0, edit.sourceStart) + text + source.slice(edit.sourceEnd),
        alignment.visual.slice(0, edit.visualStart) + text + alignment.visual.slice(edit.visualEnd),
      );
      expectConsistent(realigned);
      const untouched = alignment.spans.filter((span) => span.sourceEnd <= edit.sourceStart && span.visualEnd <= edit.visualStart && span.type !== 'equal');
      for (const span of untouched) expect(realigned.spans).toContainEqual(span);
    }
  });
});

describe('anchors', () => {
  /** A piece: eight characters, or fewer ending in a line feed that follows something else. */
  function piece(text: string, at: number, length: number) {
    const text8 = text.slice(at, at + length);
    const cut = text8.indexOf('\n', 1);
    return cut >= 0 ? text8.slice(0, cut + 1) : text8.length === length ? text8 : null;
  }

  /** The plain rule: index all the visual text ahead, scan the source ahead, lowest score wins, first found on a tie. */
  function plainAnchor(a: string, i: number, b: string, j: number) {
    const length = Math.min(8, a.length - i, b.length - j);
    if (length < 2) return null;
    const firstAt = new Map<string, number>();
    for (let offset = 0; j + offset < b.length; offset += 1) {
      const visual = piece(b, j + offset, length);
      if (visual !== null && !firstAt.has(visual)) firstAt.set(visual, offset);
    }
    let best = null;
    let bestScore = Infinity;
    for (let offset = 0; i + offset < a.length; offset += 1) {
      const source = piece(a, i + offset, length);
      const at = source === null ? undefined : firstAt.get(source);
      if (at !== undefined && offset + at < bestScore) {
        bestScore = offset + at;
        best = { sourceOffset: offset, visualOffset: at };
      }
    }
    return best;
  }

  test('the near-first search finds exactly the anchor of the plain rule', () => {
    let state = 7;
    const random = (limit: number) => ((state = (state * 1103515245 + 12345) & 0x7fffffff) % limit);
    const text = (length: number, letters = 'ab c\n') => Array.from({ length }, () => letters[random(letters.length)]).join('');
    for (let round = 0; round < 300; round += 1) {
      const a = text(random(200));
      // Text unlike the source before a piece of it puts the nearest anchor past the reaches indexed first.
      const unlike = round % 3 === 0 ? text(random(1000), 'xyz') : text(random(30));
      const b = random(2) ? text(random(200)) : unlike + a.slice(random(a.length + 1));
      const i = random(Math.max(1, a.length));
      const j = random(Math.max(1, b.length));
      expect(finish(findAnchor(a, i, b, j)), JSON.stringify({ a, b, i, j })).toEqual(plainAnchor(a, i, b, j));
    }
  });
});
