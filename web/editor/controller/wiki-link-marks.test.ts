import type { EditorView } from '@milkdown/kit/prose/view';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createTestEditor, type TestEditor } from './editor-fixture';
import { wikiLinkMarks, wikiLinksIn } from './wiki-link-marks';

describe('wiki links in a line of text', () => {
  test.each([
    ['See [[Note]] now', [[4, 12, 'Note']]],
    ['[[Plan#Goals|the goals]] and [[ Other ]]', [[0, 24, 'Plan#Goals'], [29, 40, 'Other']]],
    ['| [[Note\\|label]] |', [[2, 17, 'Note']]],
    ['![[Chapter two]] ![[photo.jpg|200]]', [[0, 16, 'Chapter two']]],
    ['[[]] [[ ]] [[a[b]] [[open', []],
    ['[[a \ufffc b]] [[next]]', [[10, 18, 'next']]],
  ])('%j', (text, expected) => {
    expect(wikiLinksIn(text).map(({ from, to, target }) => [from, to, target])).toEqual(expected);
  });
});

describe('in the visual editor', () => {
  let editor: TestEditor;
  let view: EditorView;
  beforeAll(async () => {
    editor = await createTestEditor((crepe) => crepe.editor.use(wikiLinkMarks));
    view = editor.view;
  });
  afterAll(() => editor.crepe.destroy());

  const marked = () => [...view.dom.querySelectorAll('.wikilink')].map((element) => [element.textContent, element.getAttribute('data-wikilink-target')]);
  const load = (markdown: string) => editor.load(markdown);

  test('marks the links of the loaded text, never inside code', () => {
    load('See [[Target note#Part|the target]] and `[[code]]`.\n\n```\n[[fenced]]\n```\n\n| a |\n| - |\n| [[Cell\\|c]] |\n');
    expect(marked()).toEqual([
      ['[[Target note#Part|the target]]', 'Target note#Part'],
      ['[[Cell|c]]', 'Cell'],
    ]);
  });

  test('follows typing: a link closed as it is typed, a target changed inside one', () => {
    load('First [[One]]\n\nSecond\n');
    const endOfSecond = view.state.doc.content.size - 1;
    view.dispatch(view.state.tr.insertText(' [[Two', endOfSecond));
    expect(marked()).toEqual([['[[One]]', 'One']]);
    view.dispatch(view.state.tr.insertText(']]', view.state.doc.content.size - 1));
    expect(marked()).toEqual([['[[One]]', 'One'], ['[[Two]]', 'Two']]);
    view.dispatch(view.state.tr.insertText('s', 'First [[One'.length + 1));
    expect(marked()).toEqual([['[[Ones]]', 'Ones'], ['[[Two]]', 'Two']]);
  });
});
