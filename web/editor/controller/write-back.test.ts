// Typed and pasted text written back as the editor controller does, and the
// list markers new lists take.
import { undo } from '@milkdown/kit/prose/history';
import type { Node } from '@milkdown/kit/prose/model';
import { TextSelection } from '@milkdown/kit/prose/state';
import type { EditorView } from '@milkdown/kit/prose/view';
import { describe, expect, test } from 'vitest';
import { documentMarkers } from './markdown-style';
import { keysAtEnd, pasteAfter, typeAfter, typeAtEnd, typeRightAfter, writeBack } from './write-back-fixture';

/** Types each of `parts` after a pause, the first in a new paragraph at the end. */
const typedWithPauses = (parts: string[]) =>
  parts.map((part, index) => (view: EditorView) => {
    if (index > 0) return typeAtEnd(part)(view);
    const { schema } = view.state;
    view.dispatch(view.state.tr.insert(view.state.doc.content.size, schema.nodes.paragraph.create(null, schema.text(part))));
  });

describe('reference links', () => {
  test('typing at the end of a paragraph that uses a reference link writes into the paragraph, never the definition', async () => {
    const note = 'See the [manual] for details\n\n[manual]: https://example.org/manual\n';
    const { saved, reason } = await writeBack(note, typeAfter('for details', ' more'));
    expect(reason).toBe('applied');
    expect(saved).toBe('See the [manual] for details more\n\n[manual]: https://example.org/manual\n');
  });

  test('a paragraph added after the closing definitions goes after them, apart from them', async () => {
    const note = 'See the [manual] for details.\n\n[manual]: https://example.org/manual\n';
    const { saved, reason } = await writeBack(note, (view) => {
      const { schema } = view.state;
      view.dispatch(view.state.tr.insert(view.state.doc.content.size, schema.nodes.paragraph.create(null, schema.text('More'))));
    });
    expect(reason).toBe('applied');
    expect(saved).toBe(`${note}\nMore\n`);
  });
});

describe('text typed after a link is saved after it', () => {
  const manual = '\n\n[manual]: https://example.org/manual\n';
  test.each([
    ['See https://example.org\n', '.'],
    ['See https://example.org\n', ' now'],
    ['Mail me@example.org\n', '.'],
    ['See <https://example.org>\n', '.'],
    ['See <https://example.org>\n', 's'],
    [`See the [manual]${manual}`, '.'],
    [`See the [manual]${manual}`, 's'],
    [`See the [guide][manual]${manual}`, 's'],
    ['See [the manual](https://example.org)\n', '.'],
    ['See [https://example.org](https://example.org)\n', 's'],
  ])('%j, then %j', async (body, typed) => {
    const { saved, reason, readsAsShown } = await writeBack(body, typeAtEnd(typed));
    const line = body.indexOf('\n');
    expect(reason).toBe('applied');
    expect(saved).toBe(body.slice(0, line) + typed + body.slice(line));
    expect(readsAsShown).toBe(true);
  });
});

describe('text typed against a bare address is more of the address, in the view and the file', () => {
  /** The text and address of each link of `doc`. */
  const linksIn = (doc: Node) => {
    const links: { text: string; href: string }[] = [];
    doc.descendants((node) => {
      const link = node.marks.find((mark) => mark.type.name === 'link');
      if (!link) return;
      if (links.at(-1)?.href === link.attrs.href) links.at(-1)!.text += node.text;
      else links.push({ text: node.text!, href: link.attrs.href as string });
    });
    return links;
  };
  const at = 'https://example.org';
  test.each([
    ['Visit https://example.org\n', ['/docs'], 'Visit https://example.org/docs\n', ['https://example.org/docs', 'https://example.org/docs']],
    ['https://example.com\n', ['Z'], 'https://example.comZ\n', ['https://example.comZ', 'https://example.comZ']],
    ['Visit www.example.org\n', ['/a'], 'Visit www.example.org/a\n', ['www.example.org/a', 'http://www.example.org/a']],
    ['Mail me@example.org\n', ['x'], 'Mail me@example.orgx\n', ['me@example.orgx', 'mailto:me@example.orgx']],
    // A "." ends the address until more follows it.
    ['Visit https://example.org\n', ['.'], 'Visit https://example.org.\n', [at, at]],
    ['Visit https://example.org\n', ['/index', '.', 'html'], 'Visit https://example.org/index.html\n', ['https://example.org/index.html', 'https://example.org/index.html']],
    ['Visit https://example.org\n', [' ', 'now'], 'Visit https://example.org now\n', [at, at]],
    ['Visit <https://example.org>\n', ['x'], 'Visit <https://example.org>x\n', [at, at]],
    ['Visit [https://example.org](https://example.org)\n', ['x'], 'Visit [https://example.org](https://example.org)x\n', [at, at]],
  ])('%j, then %j', async (body, typed, expected, [text, href]) => {
    const { saved, reason, readsAsShown, doc } = await writeBack(body, typed.map((part) => typeAtEnd(part)));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
    expect(linksIn(doc)).toEqual([{ text, href }]);
  });

  test('within a line, the text after the typed part stays after the address', async () => {
    const { saved, reason, readsAsShown, doc } = await writeBack('See https://example.org and more\n', typeRightAfter(at, '/docs'));
    expect(reason).toBe('applied');
    expect(saved).toBe('See https://example.org/docs and more\n');
    expect(readsAsShown).toBe(true);
    expect(linksIn(doc)).toEqual([{ text: `${at}/docs`, href: `${at}/docs` }]);
  });

  test('one undo takes the typed letter and the longer address away together', async () => {
    const { saved, doc } = await writeBack('Visit https://example.org\n', [keysAtEnd('x'), (view) => undo(view.state, view.dispatch)]);
    expect(saved).toBe('Visit https://example.org\n');
    expect(linksIn(doc)).toEqual([{ text: at, href: at }]);
  });
});

// The editor keeps an empty paragraph after a closing list or block, where Ctrl+End puts the caret.
const inEmptyParagraphAtEnd = [
  (view: EditorView) => view.dispatch(view.state.tr.insert(view.state.doc.content.size, view.state.schema.nodes.paragraph.create())),
  (view: EditorView) => view.dispatch(view.state.tr.insertText('Z', view.state.doc.content.size - 1)),
];

describe('text typed at the end of a document whose last list item holds another block', () => {
  test.each([
    ['indented code', '- foo\n\n      bar\n'],
    ['a fenced block, a paragraph and a quote', '1.  foo\n\n    ```\n    bar\n    ```\n\n    baz\n\n    > bam\n'],
    ['a quote', '- a\n\n  > q\n'],
  ])('%s', async (_, body) => {
    const { saved, reason, readsAsShown } = await writeBack(body, inEmptyParagraphAtEnd);
    expect(reason).toBe('applied');
    expect(saved).toBe(`${body}\nZ\n`);
    expect(readsAsShown).toBe(true);
  });
});

describe('a letter typed at the end of a last block the view spells otherwise is saved there', () => {
  test.each([
    // A blank line inside code is the code's own, not the end of a block.
    ['indented code whose last line looks like a list item', '    <a/>\n    *hi*\n\n    - one\n', '    <a/>\n    *hi*\n\n    - oneZ\n'],
    ['indented code with blank lines', '    chunk1\n\n    chunk2\n  \n \n \n    chunk3\n', '    chunk1\n\n    chunk2\n  \n \n \n    chunk3Z\n'],
    // The view writes these items beginning with an empty line, which would end the item: the file reads as the view shows them.
    ['code in a list item that begins with indented code', '1.     indented code\n\n   paragraph\n\n       more code\n', '1.     indented code\n\n   paragraph\n\n       more codeZ\n'],
    ['a paragraph in a list item that begins with a fence', '1. ```\n   foo\n   ```\n\n   bar\n', '1. ```\n   foo\n   ```\n\n   barZ\n'],
    ['a list begun on its item\'s line', '1. - 2. foo\n', '1. - 2. fooZ\n'],
    ['a loose list with a definition in an item', '- a\n- b\n\n  [ref]: /url\n- d\n', '- a\n- b\n\n  [ref]: /url\n- dZ\n'],
    // The view writes the references as a blank line, which would end the paragraph.
    ['a paragraph holding a blank line as character references', 'foo&#10;&#10;bar\n', 'foo&#10;&#10;barZ\n'],
    // The view writes it `## Foo\\`, the escape after the source's underline in the alignment.
    ['a setext heading ending in a backslash', 'Foo\\\n----\n', 'Foo\\Z\n----\n'],
    ['a reference whose definition has a title over several lines', "[foo]: /url '\ntitle\nline1\nline2\n'\n\n[foo]\n", "[foo]: /url '\ntitle\nline1\nline2\n'\n\n[foo]Z\n"],
  ])('%s', async (_, body, expected) => {
    const { saved, reason, readsAsShown } = await writeBack(body, typeAtEnd('Z'));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
  });
});

describe('a letter typed into an empty heading goes where the heading reads it', () => {
  test.each([
    ['a closing sequence, which the view leaves out', '### ###\n', '### Z ###\n'],
    ['a closing sequence after empty headings', '## \n#\n### ###\n', '## \n#\n### Z ###\n'],
  ])('%s', async (_, body, expected) => {
    const { saved, reason, readsAsShown } = await writeBack(body, typeAtEnd('Z'));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
  });
});

describe('a paragraph typed after a last block the view spells otherwise', () => {
  test.each([
    ['a list item holding only a rule', '- Foo\n- * * *\n'],
    ['a list begun on its item\'s line', '1. - 2. foo\n'],
    ['indented code with blank lines', '    chunk1\n\n    chunk2\n  \n \n \n    chunk3\n'],
  ])('is saved after the block as written: %s', async (_, body) => {
    const { saved, reason, readsAsShown } = await writeBack(body, inEmptyParagraphAtEnd);
    expect(reason).toBe('applied');
    expect(saved).toBe(`${body}\nZ\n`);
    expect(readsAsShown).toBe(true);
  });

  test.each([
    ['an unclosed fence', '```\nfoo\n'],
    ['an unclosed <style> block', '<style>\nfoo\n'],
  ])('is refused after a block that would take it in: %s', async (_, body) => {
    const { saved, reason } = await writeBack(body, inEmptyParagraphAtEnd);
    expect(reason).toBe('reads-differently');
    expect(saved).toBe(body);
  });
});

describe('two Enters between paragraphs: no blank lines pile up', () => {
  const twoEnters = (view: EditorView) => {
    const { schema } = view.state;
    const afterFirst = view.state.doc.firstChild!.nodeSize;
    view.dispatch(view.state.tr.insert(afterFirst, [schema.nodes.paragraph.create(), schema.nodes.paragraph.create()]));
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, afterFirst + 3)));
  };
  const typed = (view: EditorView) => view.dispatch(view.state.tr.insertText('x'));
  test.each([
    // Saved before any text: the empty paragraphs write nothing.
    ['left empty', [twoEnters], 'unchanged', 'Start now.\n\nitem two\n'],
    // Text typed there, at once or after the pause that wrote the empty ones: the other empty paragraph goes.
    ['then text', [(view: EditorView) => (twoEnters(view), typed(view))], 'applied', 'Start now.\n\nx\n\nitem two\n'],
    ['a pause, then text', [twoEnters, typed], 'applied', 'Start now.\n\nx\n\nitem two\n'],
  ])('%s', async (_, edits, expectedReason, expected) => {
    const { saved, reason } = await writeBack('Start now.\n\nitem two\n', edits);
    expect(reason).toBe(expectedReason);
    expect(saved).toBe(expected);
  });
});

describe('text typed with an empty paragraph inside a block: it goes where its block can do without it', () => {
  /** Enter at the start of `word`'s paragraph, the caret staying in it. */
  const enterBefore = (word: string) => (view: EditorView) => {
    let at = -1;
    view.state.doc.descendants((node, pos) => {
      if (at < 0 && node.isText && node.text!.includes(word)) at = pos + node.text!.indexOf(word);
    });
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
    view.dispatch(view.state.tr.split(at).scrollIntoView());
  };
  const typeAtCaret = (typed: string) => (view: EditorView) => view.dispatch(view.state.tr.insertText(typed));
  /** Enter at the start of `word`'s paragraph, then `typed` there. */
  const enterBeforeThenType = (word: string, typed: string) => (view: EditorView) => {
    enterBefore(word)(view);
    typeAtCaret(typed)(view);
  };
  test.each([
    ['a quote', '> Intro\n>\n> Hello\n', enterBeforeThenType('Hello', 'X'), '> Intro\n>\n> XHello\n'],
    ['a list item of two paragraphs', '- Intro\n\n  Hello\n', enterBeforeThenType('Hello', 'X'), '- Intro\n\n  XHello\n'],
    // An empty item and an empty cell keep the paragraph they cannot do without.
    ['an empty list item', '-\n- b\n', typeAfter('b', 'X'), '-\n- bX\n'],
    ['an empty table cell', '| a | b |\n| - | - |\n| | c |\n', typeAfter('c', 'X'), '| a | b |\n| - | - |\n| | cX |\n'],
  ])('%s', async (_, body, edit, expected) => {
    const { saved, shown, reason, readsAsShown } = await writeBack(body, edit);
    expect(reason).toBe('applied');
    expect(shown).toBe(expected);
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
  });

  // The pause writes the text with the empty paragraph still in: it was written as blank lines of
  // the block, which read back as nothing, and the guard refused that and undid the Enter.
  test.each([
    ['a quote', '> Intro\n>\n> Hello\n', '> Intro\n>\n> XHello\n'],
    ['a list item of two paragraphs', '- Intro\n\n  Hello\n', '- Intro\n\n  XHello\n'],
  ])('%s: Enter left over a pause writes nothing, and text typed after it is written', async (_, body, expected) => {
    expect(await writeBack(body, enterBefore('Hello'))).toMatchObject({ reason: 'unchanged', saved: body });
    expect(await writeBack(body, [enterBefore('Hello'), typeAtCaret('X')])).toMatchObject({ reason: 'applied', saved: expected, readsAsShown: true });
  });
});

describe('Enter inside a paragraph, then undo: the file is as it was', () => {
  /** Enter right after `before` in the first text that holds it, through the editor's key map. */
  const enterAfter = (before: string) => (view: EditorView) => {
    let at = -1;
    view.state.doc.descendants((node, pos) => {
      if (at < 0 && node.isText && node.text!.includes(before)) at = pos + node.text!.indexOf(before) + before.length;
    });
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
    const enter = new KeyboardEvent('keydown', { key: 'Enter' });
    expect(view.someProp('handleKeyDown', (handle) => handle(view, enter))).toBe(true);
  };
  const undone = (view: EditorView) => void undo(view.state, view.dispatch);
  test.each([
    // The new paragraph starts at the next word: the space it began with goes, in the view and the file.
    ['at a space', 'Mail me at user1@example.com\n', 'Mail', 'Mail\n\nme at user1@example.com\n'],
    ['at a letter', 'Mail me at user1@example.com\n', 'Ma', 'Ma\n\nil me at user1@example.com\n'],
    ['in a list item', '- Mail me\n- at home\n', 'Mail', '- Mail\n- me\n- at home\n'],
    ['before a code span', 'wird jedoch `für` die\n', 'jedoch', 'wird jedoch\n\n`für` die\n'],
  ])('%s', async (_, body, before, split) => {
    const { saved, readsAsShown } = await writeBack(body, enterAfter(before));
    expect(saved).toBe(split);
    expect(readsAsShown).toBe(true);
    const afterUndo = await writeBack(body, [enterAfter(before), undone]);
    expect(afterUndo.reason).toBe('applied');
    expect(afterUndo.saved).toBe(body);
  });
});

describe('a task item typed into an empty list item is written at every pause', () => {
  /** Types `keys` one by one at the end of the first list item's text, through the editor's input rules. */
  const keysInItem = (keys: string) => (view: EditorView) => {
    for (const key of keys) {
      let at = -1;
      view.state.doc.descendants((node, pos) => {
        if (at < 0 && node.type.name === 'list_item') at = pos + 2 + node.firstChild!.content.size;
        return at < 0;
      });
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
      if (!view.someProp('handleTextInput', (handle) => handle(view, at, at, key, () => view.state.tr.insertText(key, at)))) view.dispatch(view.state.tr.insertText(key, at));
    }
  };
  test.each([
    ['its text typed after a pause', [keysInItem('[ ] '), keysInItem('b')], 'Intro\n\n- [ ] b\n'],
    ['a ticked one', [keysInItem('[x] '), keysInItem('b')], 'Intro\n\n- [x] b\n'],
    // While the item stays empty, text typed elsewhere still reaches the file.
    ['left empty, then text typed elsewhere', [keysInItem('[ ] '), typeAfter('Intro', '!')], 'Intro!\n\n- [ ]  \n'],
  ])('%s', async (_, edits, expected) => {
    const { saved, reason } = await writeBack('Intro\n\n-\n', edits);
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });
});

describe('text the user did not touch stays as written', () => {
  test.each([
    ['a setext heading keeps its underline', 'Foo\nBar\n---\n', 'Foo\nBarZ\n---\n'],
    ['a setext heading with emphasis', 'Foo *bar\nbaz*\n====\n', 'Foo *bar\nbazZ*\n====\n'],
    ['escaped closing sequences', '### foo \\###\n# foo \\#\n', '### foo \\###\n# foo \\#Z\n'],
    ['escapes of untouched words', 'Escaped a\\_b and c\\*d here.\n', 'Escaped a\\_b and c\\*d here.Z\n'],
  ])('%s', async (_, body, expected) => {
    const { saved, reason } = await writeBack(body, typeAtEnd('Z'));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });

  // The view writes these headings with "#"; their text is read back with the underline below it.
  test.each([
    ['a setext heading before a paragraph', 'Title\n=====\n\nBody\n', 'Title more\n=====\n\nBody\n'],
    ['a level-two setext heading before a paragraph', 'Title\n-----\n\nBody\n', 'Title more\n-----\n\nBody\n'],
    ['a setext heading of two lines', 'Long\nTitle\n===\n\nBody\n', 'Long\nTitle more\n===\n\nBody\n'],
    ['a setext heading with a paragraph right under it', 'Title\n=====\nBody text.\n', 'Title more\n=====\nBody text.\n'],
    ['a level-two setext heading with a paragraph right under it', 'Title\n-----\nBody text.\n', 'Title more\n-----\nBody text.\n'],
  ])('typing at the end of %s', async (_, body, expected) => {
    const { saved, reason, readsAsShown } = await writeBack(body, typeAfter('Title', ' more'));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
  });
});

describe('a typed delimiter pairs only with one typed since the load', () => {
  test.each([
    ['Escaped a\\_b and c\\*d here.\n', ' x_y and p*q', 'Escaped a\\_b and c\\*d here. x_y and p*q\n', false],
    ['Sum 2 * 3 here\n', ' and x*', 'Sum 2 * 3 here and x*\n', false],
    ['Sum 2 *3 here\n', ' and x*', 'Sum 2 *3 here and x\\*\n', false],
    ['Start\n', ' *typed emphasis*', 'Start *typed emphasis*\n', true],
  ])('%j, then %j typed', async (body, typed, expected, emphasis) => {
    let shownEmphasis = false;
    const { saved, reason, readsAsShown } = await writeBack(body, (view) => {
      keysAtEnd(typed)(view);
      view.state.doc.descendants((node) => {
        shownEmphasis ||= node.marks.some((mark) => mark.type.name === 'emphasis');
      });
    });
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
    expect(readsAsShown).toBe(true);
    expect(shownEmphasis).toBe(emphasis);
  });
});

describe('typed text is saved as typed', () => {
  const paragraph = 'Start\n';
  test.each([
    [' See [[Other note]] now.', 'Start See [[Other note]] now.\n'],
    [' [[Other note|shown label]]', 'Start [[Other note|shown label]]\n'],
    [' ![[photo.jpg|200]]', 'Start ![[photo.jpg|200]]\n'],
    [' #tag and #two', 'Start #tag and #two\n'],
    [' snake_case_name and a * b and 2 * 3', 'Start snake_case_name and a * b and 2 * 3\n'],
    [' a _ b', 'Start a _ b\n'],
    // Escapes stay only where the text would read as other Markdown.
    [' *not emphasis*', 'Start *not emphasis\\*\n'],
    [' [x](y)', 'Start [x]\\(y)\n'],
    [' <b>', 'Start \\<b>\n'],
  ])('%j', async (typed, expected) => {
    const { saved, reason } = await writeBack(paragraph, typeAfter('Start', typed));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });

  // The pause after a space at a paragraph's end writes the paragraph back with the space as its last character.
  test.each(['See [[plan]] for dates. #work', 'See [x] now', 'Two `code` spans < here', 'snake_case, a * b', 'C:\\temp'])('a space typed at the end of %j is kept', async (text) => {
    const { saved, reason } = await writeBack(`${text}\n`, typeAtEnd(' '));
    expect(reason).toBe('applied');
    expect(saved).toBe(`${text} \n`);
  });

  // The text before was saved as typed; what closes it is escaped instead of refused.
  test.each([
    ['Start <div\n', '>', 'Start <div\\>\n'],
    ['- item <b\n', '>', '- item <b\\>\n'],
    ['> quote <b\n', '>', '> quote <b\\>\n'],
    ['Start [x](y\n', ')', 'Start [x](y\\)\n'],
  ])('%j, then %j typed after a pause', async (body, typed, expected) => {
    const { saved, reason } = await writeBack(body, typeAtEnd(typed));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });

  // An escape typed text needed alone goes once it no longer needs it, and
  // text typed before takes one where what follows would make Markdown of it.
  test.each([
    [['#', 'tag2 starts line.'], 'Start\n\n#tag2 starts line.\n'],
    [['<di', 'v'], 'Start\n\n\\<div\n'],
    [['<div', '>'], 'Start\n\n\\<div>\n'],
    [['1', '. x'], 'Start\n\n1\\. x\n'],
  ])('%j typed with pauses', async (parts, expected) => {
    const { saved, reason } = await writeBack('Start\n', typedWithPauses(parts));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });

  test('an escape that was in the file stays', async () => {
    const { saved, reason } = await writeBack('\\#tag\n', typeAtEnd('2 starts line.'));
    expect(reason).toBe('applied');
    expect(saved).toBe('\\#tag2 starts line.\n');
  });

  test('the escape goes on the line the change begins on, where the blocks after it stay Markdown', async () => {
    const { saved, reason } = await writeBack('Start <div\n', (view) => {
      typeAtEnd('> end')(view);
      const { schema } = view.state;
      view.dispatch(view.state.tr.insert(view.state.doc.content.size, [schema.nodes.hr.create(), schema.nodes.paragraph.create(null, schema.text('after'))]));
    });
    expect(reason).toBe('applied');
    expect(saved).toBe('Start <div\\> end\n\n---\n\nafter\n');
  });

  test('a wiki link whose label a definition names keeps its escape, as it would otherwise read as a link', async () => {
    const note = 'Start\n\n[Other note]: https://example.org\n';
    const { saved } = await writeBack(note, typeAfter('Start', ' [[Other note]]'));
    expect(saved).toBe('Start [\\[Other note]]\n\n[Other note]: https://example.org\n');
  });

  test.each([
    ['Links: . End\n', 'Links: ', '[[A]] and [[B|b]]', 'Links: [[A]] and [[B|b]]. End\n'],
    // The spaces at the ends of a line are kept, where Markdown would drop them.
    ['Links:. End\n', 'Links:', ' [[A]] and a_b ', 'Links: [[A]] and a_b . End\n'],
    ['# Title\n', 'Title', ' Grüße **bold**', '# Title Grüße **bold**\n'],
  ])('plain text pasted into %j is saved as pasted', async (body, after, pasted, expected) => {
    const { saved, reason } = await writeBack(body, pasteAfter(after, pasted));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });
});

describe('typing at the start of a paragraph after a respelled heading', () => {
  // The heading's underline and a block respelled further on leave the blank line before the paragraph paired either way.
  const heading = 'Title\n=====\n\nFirst paragraph.\n\n';
  test.each([
    ['a table', '| a | b |\n|:--|--:|\n| c | d |\n'],
    ['a hard line break', 'One  \ntwo\n'],
    ['a nested quote', '> one\n> > two\n'],
  ])('with %s after it', async (_, rest) => {
    const startOfFirst = (view: EditorView) => {
      let at = -1;
      view.state.doc.descendants((node, pos) => {
        if (at < 0 && node.isTextblock && node.textContent.startsWith('First')) at = pos + 1;
        return at < 0;
      });
      view.dispatch(view.state.tr.insertText('New ', at));
    };
    const { saved, reason } = await writeBack(heading + rest, startOfFirst);
    expect(reason).toBe('applied');
    expect(saved).toBe(`${heading.replace('First', 'New First')}${rest}`);
  });
});

describe('new lists and thematic breaks take the markers the document uses', () => {
  test.each([
    ['a document without lists', 'Text\n', '-', '.', '-'],
    ['the first bullet list', 'Text\n\n* one\n\n---\n\n- two\n', '*', '.', '-'],
    ['plus bullets and parenthesis delimiters', '```\n- in code\n```\n\n+ one\n\n1) first\n', '+', ')', '-'],
    ['a thematic break is no list', '* * *\n\n2. two\n', '-', '.', '*'],
    ['a thematic break in code is none', '~~~\n___\n~~~\n\n_ _ _\n', '-', '.', '_'],
  ])('%s', (_, body, bullet, bulletOrdered, rule) => {
    expect(documentMarkers(body)).toEqual({ bullet, bulletOrdered, rule });
  });

  test.each([
    ['Text\n', 'Text\n\n---\n'],
    ['***\n\nText\n', '***\n\nText\n\n***\n'],
  ])('a new thematic break at the end of %j', async (body, expected) => {
    const { saved, reason } = await writeBack(body, (view) => view.dispatch(view.state.tr.insert(view.state.doc.content.size, view.state.schema.nodes.hr.create())));
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });

  test.each([
    ['Text\n', 'Text\n\n- item\n'],
    ['* one\n\nText\n', '* one\n\nText\n\n* item\n'],
    ['1) one\n\nText\n', '1) one\n\nText\n\n- item\n'],
  ])('a new bullet list at the end of %j', async (body, expected) => {
    const { saved } = await writeBack(body, (view) => {
      const { schema } = view.state;
      const at = view.state.doc.content.size;
      const list = schema.nodes.bullet_list.create(null, schema.nodes.list_item.create(null, schema.nodes.paragraph.create(null, schema.text('item'))));
      view.dispatch(view.state.tr.insert(at, list));
    });
    expect(saved).toBe(expected);
  });
});

describe('a list added next to a list leaves that list as written', () => {
  /** Adds a one-item list of `kind` holding `text` before or after the top-level block that holds `anchor`. */
  const addList = (kind: 'bullet_list' | 'ordered_list', text: string, side: 'before' | 'after', anchor: string) => (view: EditorView) => {
    const { schema, doc } = view.state;
    let at = -1;
    doc.forEach((block, offset) => {
      if (at < 0 && block.textContent.includes(anchor)) at = side === 'before' ? offset : offset + block.nodeSize;
    });
    const list = schema.nodes[kind].create(null, schema.nodes.list_item.create(null, schema.nodes.paragraph.create(null, schema.text(text))));
    view.dispatch(view.state.tr.insert(at, list));
  };
  const deleteBlock = (text: string) => (view: EditorView) => {
    let range: [number, number] | null = null;
    view.state.doc.forEach((block, offset) => {
      if (!range && block.textContent === text) range = [offset, offset + block.nodeSize];
    });
    view.dispatch(view.state.tr.delete(...range!));
  };
  const then = (...edits: ((view: EditorView) => void)[]) => (view: EditorView) => edits.forEach((edit) => edit(view));

  test.each([
    ['a bullet list above', '- b\n', addList('bullet_list', 'a', 'before', 'b'), '* a\n\n- b\n'],
    ['a bullet list below', '- b\n', addList('bullet_list', 'a', 'after', 'b'), '- b\n\n* a\n'],
    ['a list above two lists', '* a\n\n- b\n', addList('bullet_list', 'c', 'before', 'a'), '- c\n\n* a\n\n- b\n'],
    ['a list between two lists', '- a\n\n* b\n', addList('bullet_list', 'c', 'after', 'a'), '- a\n\n+ c\n\n* b\n'],
    ['two lists above, one after the other', '- b\n', then(addList('bullet_list', 'a', 'before', 'b'), addList('bullet_list', 'c', 'after', 'a')), '* a\n\n+ c\n\n- b\n'],
    ['a list above a plus list', '+ b\n', addList('bullet_list', 'a', 'before', 'b'), '- a\n\n+ b\n'],
    ['a list above, then typing in the list below', '- b\n', then(addList('bullet_list', 'a', 'before', 'b'), typeAfter('b', 'c')), '* a\n\n- bc\n'],
    ['an ordered list above', '1. b\n', addList('ordered_list', 'a', 'before', 'b'), '1) a\n\n1. b\n'],
    ['an ordered list below', '1) b\n', addList('ordered_list', 'a', 'after', 'b'), '1) b\n\n1. a\n'],
    ['a bullet list above an ordered list', '1. b\n', addList('bullet_list', 'a', 'before', 'b'), '- a\n\n1. b\n'],
    // Two lists of one marker that come together: the later takes one that neither list around it has.
    ['the paragraph between two lists deleted', '- a\n\ntext\n\n- b\n\n* c\n', deleteBlock('text'), '- a\n\n+ b\n\n* c\n'],
    // A list added where no list stood beside it, which then comes next to one: the added list gives way.
    ['a list added above a paragraph, that paragraph then deleted', 'Text\n\ngap\n\n- b\n', then(addList('bullet_list', 'a', 'before', 'gap'), deleteBlock('gap')), 'Text\n\n* a\n\n- b\n'],
    ['a list added below a paragraph, that paragraph then deleted', '- b\n\ngap\n', then(addList('bullet_list', 'a', 'after', 'gap'), deleteBlock('gap')), '- b\n\n* a\n'],
  ])('%s', async (_, body, edit, expected) => {
    const { saved, reason } = await writeBack(body, edit);
    expect(reason).toBe('applied');
    expect(saved).toBe(expected);
  });
});
