// Diagrams drawn by the desktop engine: their labels must be SVG text it draws in full.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { freshHome, keepScreenshot, launchDesktop, waitFor, waitForStart, type DesktopSession } from './webdriver';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

interface Label {
  tag: string;
  text: string;
  width: number;
  height: number;
  insideNode: boolean;
}

test('flowchart labels are drawn inside their boxes', async () => {
  const home = freshHome();
  const notes = join(home, 'garden.md');
  writeFileSync(notes, '# Garden\n\n```mermaid\ngraph TD; A[Seed]-->B[Sprout];\n```\n');
  session = await launchDesktop({ home, args: [notes] });
  // Each node's label: its element, text, drawn size, and whether it lies within the node's shape.
  const labels = () =>
    session!.execute<Label[]>(`
      const svg = document.querySelector('#editor .mermaid-rendered svg');
      if (!svg) return [];
      return [...svg.querySelectorAll('g.node')].map((node) => {
        const shape = node.querySelector('rect, polygon, path').getBoundingClientRect();
        const label = node.querySelector('foreignObject, text');
        const box = label.getBoundingClientRect();
        return {
          tag: label.tagName,
          text: label.textContent.trim(),
          width: box.width,
          height: box.height,
          insideNode: box.top >= shape.top - 1 && box.bottom <= shape.bottom + 1
            && box.left >= shape.left - 1 && box.right <= shape.right + 1,
        };
      });`);
  const drawn = (await waitFor(async () => {
    const now = await labels();
    return now.length === 2 ? now : undefined;
  }))!;
  await keepScreenshot(session, 'flowchart-labels');
  expect(drawn.map((label) => label.text)).toEqual(['Seed', 'Sprout']);
  // HTML labels in a foreignObject report a fine box here but are drawn as a clipped sliver.
  expect(drawn.map((label) => label.tag)).toEqual(['text', 'text']);
  for (const label of drawn) {
    expect(label.width).toBeGreaterThan(10);
    expect(label.height).toBeGreaterThan(6);
    expect(label.insideNode).toBe(true);
  }
});

test('on a dark theme the lines of a diagram stand out from what they are drawn on, in the reader and in the editor', async () => {
  const home = freshHome();
  const notes = join(home, 'garden.md');
  writeFileSync(notes, '# Garden\n\n```mermaid\ngraph TD; A[Seed]-->B[Sprout];\n```\n');
  session = await launchDesktop({ home, args: [notes] });
  // Start-up applies the stored theme: the dark one is put on after it.
  await waitForStart(session);
  await session.execute('document.body.dataset.theme = "midnight"');
  expect(await session.execute('return getComputedStyle(document.body).colorScheme')).toBe('dark');
  // The contrast of the first edge's line with the nearest background behind it.
  const lineContrast = (scope: string) =>
    session!.execute<number | null>(
      `const line = document.querySelector(arguments[0] + ' .mermaid-rendered svg .flowchart-link');
      if (!line) return null;
      const rgb = (colour) => colour.match(/[\\d.]+/g).map(Number);
      const luminance = ([r, g, b]) => [r, g, b].map((c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
        .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
      let behind = line.closest('.mermaid-rendered');
      while (behind && rgb(getComputedStyle(behind).backgroundColor)[3] === 0) behind = behind.parentElement;
      const [a, b] = [luminance(rgb(getComputedStyle(line).stroke)), luminance(rgb(getComputedStyle(behind ?? document.body).backgroundColor))];
      return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);`,
      [scope],
    );
  expect(await waitFor(() => lineContrast('#editor .brin-reader'))).toBeGreaterThan(3);
  await session.click('#editor h1');
  expect(await waitFor(() => lineContrast('#editor .milkdown-code-block'))).toBeGreaterThan(3);
  await keepScreenshot(session, 'dark-diagram');
});
