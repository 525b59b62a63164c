// Live collaboration timings in headless Chromium, run by hand:
//   node bench/collaboration-bench.mjs
// Bundles the shared document model, loads it into a blank page and times,
// in the page, on documents of 100 KB and 1 MB: one typed character shared
// the way the panel shares the editor's text (the smallest change in code
// points, then a local edit), and one received insert from another replica
// (the frame taken in and the text recomputed). Also the heap that a session
// of 1 MB holds. Medians of 21 keystrokes.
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
for (const [name, value] of Object.entries(figures)) console.log(`${name.padEnd(28)} ${value.padStart(10)}`);
