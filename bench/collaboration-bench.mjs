// Live collaboration timings in headless Chromium, run by hand:
//   node bench/collaboration-bench.mjs
// Bundles the shared document model, loads it into a blank page and times,
// in the page, on documents of 100 KB and 1 MB: one typed character shared
// the way the panel shares the editor's text (the smallest change in code
// points, then a local edit), and one received insert from another replica
// (the frame taken in and the text recomputed). Also the heap that a session
// of 1 MB holds, and, on 100 KB with comments anchored all through it, a
// peer's keystroke: in the model with 2,000 anchors (the frame taken in and
// every anchor's range found again, as the lists need), and in the open panel
// with its most comments (the frame taken in and both lists drawn again; the
// goal is 50 ms). Medians of 21 keystrokes.
import { resolve } from 'node:path';
import { measureInBundledPage } from './bundled-page.mjs';

const KEYS = 21;

const bench = {
  entry: resolve(import.meta.dirname, 'collaboration-bench-entry.ts'),
  name: 'CollaborationBench',
  extraArgs: ['--enable-precise-memory-info', '--js-flags=--expose-gc'],
};
const figures = await measureInBundledPage(bench, (page) =>
  page.evaluate((keys) => {
    const { createMarkdownCollaborationSession, createRoleAccessController, codePointChange } = window.CollaborationBench;
    const median = (times) => Math.round(times.sort((a, b) => a - b)[Math.floor(times.length / 2)] * 10) / 10;
    const documentOf = (bytes) => {
      let text = '';
      for (let n = 0; text.length < bytes; n += 1) text += `## Section ${n}\n\nThe harbour report was written with care in ${n} sessions, and it lists [sources](s${n}.md).\n\n`;
      return text.slice(0, bytes);
    };
    const session = (actorId, text) =>
      createMarkdownCollaborationSession({
        actorId,
        documentId: 'bench',
        initialMarkdown: text,
        role: 'owner',
        accessController: createRoleAccessController({ participants: new Map([['ana', 'owner'], ['bo', 'editor']]) }),
        maxOutbox: 100_000,
      });
    const results = {};
    for (const [label, bytes] of [['100 KB', 100_000], ['1 MB', 1_000_000]]) {
      const text = documentOf(bytes);
      const ana = session('ana', text);
      const bo = session('bo', text);
      ana.markdown;
      bo.markdown;
      const typed = [];
      const received = [];
      let editor = text;
      for (let key = 0; key < keys; key += 1) {
        const at = Math.floor(editor.length / 2) + key;
        editor = editor.slice(0, at) + 'x' + editor.slice(at);
        let start = performance.now();
        const change = codePointChange(ana.markdown, editor);
        ana.applyLocalEdit(change.start, change.deleteCount, change.text);
        typed.push(performance.now() - start);
        const frame = ana.pendingMessages().at(-1);
        start = performance.now();
        bo.receive(frame, { authenticated: true, authenticatedActor: 'ana', authenticatedRole: 'owner' });
        bo.markdown;
        received.push(performance.now() - start);
      }
      if (bo.markdown !== editor) throw new Error('the replicas differ');
      results[`typed character, ${label}`] = `${median(typed)} ms`;
      results[`received insert, ${label}`] = `${median(received)} ms`;
    }
    gc();
    const before = performance.memory.usedJSHeapSize;
    const big = session('ana', documentOf(1_000_000));
    big.markdown;
    gc();
    results['session heap, 1 MB'] = `${Math.round((performance.memory.usedJSHeapSize - before) / 1024 / 1024)} MiB`;
    return results;
  }, KEYS),
);

const anchored = await measureInBundledPage(bench, (page) =>
  page.evaluate(async (keys) => {
    const { createMarkdownCollaborationSession, createRoleAccessController, createCollaborationPanel, initInterfaceLanguage } = window.CollaborationBench;
    const median = (times) => Math.round(times.sort((a, b) => a - b)[Math.floor(times.length / 2)] * 10) / 10;
    let text = '';
    for (let n = 0; text.length < 100_000; n += 1) text += `Paragraph ${n} of the harbour report, written with care.\n\n`;
    const fromBo = { authenticated: true, authenticatedActor: 'bo', authenticatedRole: 'editor' };
    /** Times `keys` keystrokes of "bo" in the middle of the text, each taken in by `take`. */
    const keystrokes = async (documentId, take) => {
      const bo = createMarkdownCollaborationSession({ actorId: 'bo', documentId, initialMarkdown: text, maxOutbox: 100_000 });
      const times = [];
      for (let key = 0; key < keys; key += 1) {
        bo.applyLocalEdit(50_000 + key, 0, 'x');
        const frame = bo.pendingMessages().at(-1);
        const start = performance.now();
        take(frame);
        times.push(performance.now() - start);
        // What the editor is handed goes in between keystrokes, as it does between frames.
        await new Promise((done) => setTimeout(done, 0));
      }
      return `${median(times)} ms`;
    };
    const results = {};

    const ana = createMarkdownCollaborationSession({
      actorId: 'ana',
      documentId: 'bench',
      initialMarkdown: text,
      role: 'owner',
      maxItems: 2_000,
      maxOutbox: 100_000,
      accessController: createRoleAccessController({ participants: new Map([['ana', 'owner'], ['bo', 'editor']]) }),
    });
    for (let n = 0; n < 2_000; n += 1) ana.addComment({ start: n * 50, end: n * 50 + 10, body: `Note ${n}` });
    results['peer key, 2,000 anchors'] = await keystrokes('bench', (frame) => {
      ana.receive(frame, fromBo);
      if (ana.listComments().length !== 2_000) throw new Error('an anchor was lost');
    });

    await initInterfaceLanguage({ storedLocale: 'en', languages: ['en'], search: '', cookie: '', browser: true, persist: async () => undefined });
    const panel = await createCollaborationPanel({ getMarkdown: () => text, onRemoteMarkdown: (markdown) => (text = markdown), getDocumentId: () => 'bench-panel' });
    const session = await panel.start();
    let comments = 0;
    for (; comments < 2_000; comments += 1) {
      try {
        session.addComment({ start: comments * 50, end: comments * 50 + 10, body: `Note ${comments}` });
      } catch {
        break;
      }
    }
    panel.open();
    results[`panel redraw, ${comments} comments`] = await keystrokes(session.documentId, (frame) => session.receive(frame, fromBo));
    if (document.querySelectorAll('.collab-comments li').length !== comments) throw new Error('the panel lost a row');
    panel.destroy();
    return results;
  }, KEYS),
);
for (const [name, value] of Object.entries({ ...figures, ...anchored })) console.log(`${name.padEnd(28)} ${value.padStart(10)}`);
