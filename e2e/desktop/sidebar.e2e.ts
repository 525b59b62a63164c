import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { screenPointIn } from './screen-point';
import { freshHome, launchDesktop, rememberLastFolder, waitFor, waitForStart, type DesktopSession, keepScreenshot } from './webdriver';
import { answerOpenChooser, pressKeys, typeText } from './x11-input';

let session: DesktopSession | undefined;
afterEach(async () => {
  await session?.quit();
  session = undefined;
});

/** Clicks a search hit; the list may be drawn again between finding the hit and the click, which is then tried again. */
const clickHit = () =>
  waitFor(() =>
    session!.click('.workspace-result').then(
      () => true,
      (error: Error) => (/stale element/.test(error.message) ? false : Promise.reject(error)),
    ),
  );

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

const pageText = (selector: string) => session!.execute<string>(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ''`);

/** The file and folder names the tree shows (closed folders' contents left out), in order. */
const treeNames = () =>
  session!.execute<string[]>(`return [...document.querySelectorAll('#file-tree .tree-label')]
    .filter((label) => !label.closest('[hidden]')).map((label) => (label.querySelector('.name') ?? label).textContent.trim())`);

/** A folder of notes, remembered as the last folder, and the program started again on it. */
async function launchOnFolder(): Promise<string> {
  const home = freshHome();
  const folder = join(home, 'garden');
  mkdirSync(join(folder, 'beds'), { recursive: true });
  writeFileSync(join(folder, 'plan.md'), '# Plan\n\nSow the beans in April.\n');
  writeFileSync(join(folder, 'beds', 'roses.md'), '# Roses\n\nPrune in March.\n\nThe old climber needs a trellis.\nMulch after rain.\n');
  writeFileSync(join(folder, 'photo.png'), 'not a document');

  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home });
  // Start-up alone may take most of a minute on a busy machine; the folder is listed soon after.
  await waitForStart(session);
  return folder;
}

test('the remembered folder shows its tree; clicking a document opens it', async () => {
  const folder = await launchOnFolder();
  await expect.poll(treeNames, { timeout: 45_000 }).toEqual(['beds', 'plan.md']);
  await keepScreenshot(session, 'sidebar-folder-tree');

  await session!.click(`#file-tree .tree-label[data-path="${join(folder, 'plan.md')}"]`);
  await waitFor(async () => (await pageText('#title-name')) === 'plan.md');
  await waitFor(async () => (await pageText('#editor')).includes('Sow the beans in April.'));
  await expect
    .poll(() => session!.execute('return document.querySelector("#file-tree .tree-label.active")?.textContent.trim()'), { timeout: 45_000 })
    .toBe('plan.md');
  await keepScreenshot(session, 'sidebar-opened-document');
});

test('after the new-file button, typed keys go into the new document after its title, not to the button again', async () => {
  const folder = await launchOnFolder();
  await expect.poll(treeNames, { timeout: 45_000 }).toContain('plan.md');
  await session!.click('#btn-new-file');
  await waitFor(async () => (await pageText('#title-name')).startsWith('Untitled-'));
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.closest("#editor-wrap") != null'));
  // The caret goes to the end of the title the new file begins with.
  await waitFor(() =>
    session!.execute<boolean>(`const caret = document.getSelection();
      return caret?.anchorNode?.parentElement?.closest('#editor h1') != null && caret.anchorOffset === caret.anchorNode.textContent.length;`),
  );

  // Its Enter and spaces would press the button again while it kept the focus.
  pressKeys(session!.programPid(), 'Return');
  typeText(session!.programPid(), 'Seeds and soil');
  pressKeys(session!.programPid(), 'ctrl+s');
  const created = () => readdirSync(folder).filter((name) => name.startsWith('Untitled-'));
  const texts = () => created().map((name) => readFileSync(join(folder, name), 'utf8'));
  await waitFor(async () => texts().some((text) => text.includes('Seeds and soil')), 45_000, async () => texts());
  expect(created()).toHaveLength(1);
  expect(texts()[0]).toBe(`# ${created()[0]!.replace(/\.md$/, '')}\n\nSeeds and soil\n\n`);
});

test('keys typed at once after a click on the new-file button, while the file is made, go into the new document in order', async () => {
  const folder = await launchOnFolder();
  await expect.poll(treeNames, { timeout: 45_000 }).toContain('plan.md');
  // The file is made when the test says: the keys are typed while it is.
  await session!.execute(`const host = window.brindlemar;
    const create = host.createFile.bind(host);
    const gate = new Promise((resolve) => (window.releaseNewFile = resolve));
    host.createFile = async (folder, name) => {
      await gate;
      return create(folder, name);
    };`);
  const button = await screenPointIn(session!, '#btn-new-file', '+', 0);
  xdotool('mousemove', String(button.x), String(button.y), 'click', '1');
  await waitFor(() => session!.execute<boolean>('return document.getElementById("btn-new-file").disabled'));
  xdotool('key', 'Return');
  xdotool('type', '--delay', '30', 'Seeds and soil');
  xdotool('key', 'ctrl+s');
  await session!.execute('window.releaseNewFile()');
  const created = () => readdirSync(folder).filter((name) => name.startsWith('Untitled-'));
  const texts = () => created().map((name) => readFileSync(join(folder, name), 'utf8'));
  await waitFor(async () => texts().some((text) => text.includes('Seeds')), 90_000, async () => texts());
  await waitFor(() => session!.execute<boolean>('return document.getElementById("title-dirty").hidden'), 60_000);
  expect(created()).toHaveLength(1);
  expect(texts()[0]).toBe(`# ${created()[0]!.replace(/\.md$/, '')}\n\nSeeds and soil\n\n`);
});

test('a folder picked outside the home folder still opens its documents after a restart', async () => {
  const home = freshHome();
  const folder = join(`${home}-usb`, 'garden');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'plan.md'), '# Plan\n\nSow the beans in April.\n');
  session = await launchDesktop({ home });
  await waitForStart(session);
  pressKeys(session.programPid(), 'ctrl+shift+o');
  await answerOpenChooser(session.programPid(), folder);
  await expect.poll(treeNames, { timeout: 45_000 }).toEqual(['plan.md']);
  await session.quit();

  session = await launchDesktop({ home });
  await expect.poll(treeNames, { timeout: 45_000 }).toEqual(['plan.md']);
  await session.click(`#file-tree .tree-label[data-path="${join(folder, 'plan.md')}"]`);
  await waitFor(async () => (await pageText('#title-name')) === 'plan.md');
  await waitFor(async () => (await pageText('#editor')).includes('Sow the beans in April.'));
});

test('searching the folder finds a word in another document and opens it there, in the view in use', async () => {
  await launchOnFolder();
  await waitFor(async () => (await treeNames()).includes('plan.md'));
  await session!.click('#tab-search');
  await session!.click('#workspace-search');
  await session!.typeKeys('trellis');
  await expect.poll(() => pageText('.workspace-result .workspace-result-title'), { timeout: 45_000 }).toContain('roses.md');
  await keepScreenshot(session, 'sidebar-search-results');

  await clickHit();
  await waitFor(async () => (await pageText('#title-name')) === 'roses.md');
  // The visual view stays, with the found word selected in its paragraph.
  const selected = () =>
    session!.execute<[string, boolean, boolean]>(`const selection = document.getSelection();
      return [String(selection), document.body.classList.contains('source-mode'), !!selection.anchorNode?.parentElement?.closest('#editor .ProseMirror p')]`);
  await waitFor(async () => (await selected())[0] === 'trellis');
  expect(await selected()).toEqual(['trellis', false, true]);
  await expect.poll(() => session!.execute<string>('return document.getSelection().anchorNode.parentElement.closest("p").textContent')).toContain('The old climber needs a trellis.');
  await keepScreenshot(session, 'sidebar-search-opened');

  // In the source view, the hit is shown at its line there: the view stays source.
  await session!.typeKeys('\uE009/');
  await waitFor(() => session!.execute<boolean>('return document.body.classList.contains("source-mode") && document.activeElement?.closest(".cm-editor") != null'));
  await session!.typeKeys('\uE009\uE011');
  await waitFor(async () => (await pageText('.cm-activeLine')) === '# Roses');
  await clickHit();
  await waitFor(async () => (await selected())[0] === 'trellis');
  expect((await selected())[1]).toBe(true);
  await expect.poll(() => pageText('.cm-activeLine'), { timeout: 45_000 }).toBe('The old climber needs a trellis.');
}, 300_000);

test('renaming a linked note through the sidebar asks, then updates the links in the other notes', async () => {
  const home = freshHome();
  const folder = join(home, 'garden');
  mkdirSync(join(folder, 'beds'), { recursive: true });
  writeFileSync(join(folder, 'plan.md'), '# Plan\n\nSow the beans in April.\n');
  writeFileSync(join(folder, 'journal.md'), '# Journal\n\nSee [[plan]] and [the plan](plan.md).\n');
  writeFileSync(join(folder, 'beds', 'roses.md'), '# Roses\n\nAs in [[plan|the plan]].\n');
  await rememberLastFolder(home, folder);
  session = await launchDesktop({ home });
  await expect.poll(treeNames, { timeout: 45_000 }).toContain('plan.md');

  await session.click(`#file-tree .tree-label[data-path="${join(folder, 'plan.md')}"]`);
  await waitFor(async () => (await pageText('#title-name')) === 'plan.md');
  await session.click('#btn-rename-file');
  await waitFor(() => session!.execute<boolean>('return document.activeElement?.id === "title-name-input"'));
  await session.typeKeys('Spring plan\uE007');
  await waitFor(async () => (await pageText('#modal-message')) === 'Update 3 links in 2 notes?');
  await keepScreenshot(session, 'sidebar-rename-links-question');
  await session.click('#modal [data-choice="save"]');

  await waitFor(async () => (await pageText('#title-name')) === 'Spring plan.md');
  expect(readFileSync(join(folder, 'Spring plan.md'), 'utf8')).toBe('# Plan\n\nSow the beans in April.\n');
  expect(existsSync(join(folder, 'plan.md'))).toBe(false);
  // The link without a label keeps the word it showed.
  expect(readFileSync(join(folder, 'journal.md'), 'utf8')).toBe('# Journal\n\nSee [[Spring plan|plan]] and [the plan](Spring%20plan.md).\n');
  expect(readFileSync(join(folder, 'beds', 'roses.md'), 'utf8')).toBe('# Roses\n\nAs in [[Spring plan|the plan]].\n');
  await expect.poll(treeNames, { timeout: 45_000 }).toEqual(['beds', 'journal.md', 'Spring plan.md']);
});
