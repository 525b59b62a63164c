// Fidelity guard timings in headless Chromium, run by hand:
//   node bench/fidelity-bench.mjs [--size=1000000]
// Bundles the guard, loads it into a blank page and times, in the page, on
// documents of about 1 MB whose serialization respells lines the way the
// visual editor's serializer does (list bullets, table rules, strong
// markers): the first alignment at once and, where the guard can align in
// steps, its longest step; one typed character reconciled; and a burst of
// typed text reconciled after a pause. The documents: the
// editor bench's document (headings, prose, lists, code, tables), and three
// without a line of their own: a list of equal items, a table of equal rows
// and equal paragraphs between blank lines. Medians of three runs.
import { resolve } from 'node:path';
import { measureInBundledPage } from './bundled-page.mjs';

const option = (name, fallback) => process.argv.find((arg) => arg.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const SIZE = Number(option('size', '1000000'));

const bench = { entry: resolve(import.meta.dirname, 'fidelity-bench-entry.ts'), name: 'FidelityBench' };
const figures = await measureInBundledPage(bench, (page) =>
  page.evaluate((size) => {
    const { alignment, createFidelityReconciler } = window.FidelityBench;
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const time = (work) => {
      const start = performance.now();
      const value = work();
      return { ms: performance.now() - start, value };
    };
    const repeated = (unit) => unit.repeat(Math.ceil(size / unit.length));
    const words = ['brindle', 'marsh', 'ledger', 'quiet', 'harbour', 'signal', 'copper', 'meadow', 'lantern', 'orbit'];
    let benchDocument = '';
    for (let section = 0; benchDocument.length < size; section += 1) {
      const prose = Array.from({ length: 90 }, (_, index) => words[(section * 7 + index * 3) % words.length]).join(' ');
      benchDocument += [
        `## Section ${section}\n`,
        `${prose} with *emphasis*, **strong** text, \`code\` and a [link](https://example.org/${section}).\n`,
        `- item one of ${section}\n- item two\n- [ ] a task\n`,
        '```js\nconst value = ' + section + ';\nconsole.log(value);\n```\n',
        `| a | b | c |\n| --- | --- | --- |\n| ${section} | two | three |\n\n`,
      ].join('\n');
    }
    const respell = (text) => text.replace(/^- /gm, '* ').replace(/\| --- /g, '| - ').replace(/^\|(\w)\|(\w)\|(\w)\|$/gm, '| $1 | $2 | $3 |').replace(/__/g, '**');
    const documents = {
      'bench document': benchDocument,
      'equal list items': repeated('- item\n'),
      'equal table rows': `| x | y | z |\n| --- | --- | --- |\n${repeated('|x|y|z|\n')}`,
      'equal paragraphs': repeated('Some __strong__ words.\n\n'),
    };
    const rows = [];
    for (const [name, source] of Object.entries(documents)) {
      const visual = respell(source);
      const first = median([0, 1, 2].map(() => time(() => alignment.buildAlignment(source, visual)).ms));
      let longestStep = null;
      if (alignment.alignInSteps) {
        const steps = alignment.alignInSteps(source, visual);
        longestStep = 0;
        for (let done = false; !done; ) {
          const step = time(() => steps.next());
          longestStep = Math.max(longestStep, step.ms);
          done = step.value.done;
        }
      }
      // Inside a word, where the source and its serialization agree.
      const middle = visual.indexOf('e', Math.floor(visual.length / 2)) + 1;
      const at = (text, offset, insert, remove = 0) => text.slice(0, offset) + insert + text.slice(offset + remove);
      const reconciled = (edits) => {
        const reconciler = createFidelityReconciler(source);
        reconciler.initialize(visual);
        return edits.map((next) => time(() => reconciler.reconcile(next)));
      };
      let typed = visual;
      const keys = reconciled(Array.from({ length: 9 }, (_, index) => (typed = at(typed, middle + index, 'k'))));
      const burst = reconciled([at(visual, middle, 'a burst of typed words ')]);
      rows.push({
        name,
        first,
        longestStep,
        key: median(keys.map((key) => key.ms)),
        burst: burst[0].ms,
        applied: [...keys, ...burst].every((result) => result.value.reason === 'applied'),
      });
    }
    return rows;
  }, SIZE),
);
const ms = (value) => (value === null ? '     -' : value.toFixed(1).padStart(6));
console.log(`fidelity guard, documents of ${SIZE} bytes (ms; medians of three)`);
for (const row of figures) {
  console.log(
    `${row.name.padEnd(18)} first alignment ${ms(row.first)}  longest step ${ms(row.longestStep)}  key ${ms(row.key)}  burst after a pause ${ms(row.burst)}  ${row.applied ? 'applied' : 'some edits refused'}`,
  );
}
