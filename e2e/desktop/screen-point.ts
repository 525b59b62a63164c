// Where a piece of text in the page lies on the X screen, for real clicks.
import { execFileSync } from 'node:child_process';
import { expect } from 'vitest';
import { waitFor, type DesktopSession } from './webdriver';

const xdotool = (...args: string[]) => execFileSync('xdotool', args).toString();

/**
 * The screen point of the `at`-th character of the first `word` under
 * `selector`: the page is asked where the text is, and a pointer move tells
 * where the page sits on the screen. The text is scrolled to the window's
 * middle first unless `where` is 'in place' (the user scrolled to it).
 */
export async function screenPointIn(
  session: DesktopSession,
  selector: string,
  word: string,
  at: number,
  where: 'centred' | 'in place' = 'centred',
): Promise<{ x: number; y: number }> {
  const window = xdotool('search', '--onlyvisible', '--pid', String(session.programPid())).trim().split('\n')[0];
  xdotool('windowfocus', '--sync', window);
  // The engine also sends moves of its own (after a scroll or a layout
  // change): only a move at the point the pointer was put at counts.
  await session.execute(`window.__pointer = null;
    addEventListener('mousemove', (event) => {
      if (event.screenX === 310 && event.screenY === 320) window.__pointer = [event.screenX - event.clientX, event.screenY - event.clientY];
    });`);
  const [dx, dy] = await waitFor(() => {
    xdotool('mousemove', '300', '300', 'mousemove', '310', '320');
    return session.execute<[number, number]>('return window.__pointer');
  });
  // A block far from view is drawn first, as find and the outline ask, and
  // scrolled to the middle; it is measured only once drawn: the engine gives
  // text it has not laid out yet (a block the page skips while out of view)
  // an empty box at the page's corner, and a click there would hit the menu.
  const find = `const [css, text, index, scroll] = arguments;
     for (const element of document.querySelectorAll(css)) {
       const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
       for (let node = walker.nextNode(); node; node = walker.nextNode()) {
         const found = node.textContent.indexOf(text);
         if (found < 0) continue;
         if (scroll) {
           element.dispatchEvent(new Event('brindlemar-reveal', { bubbles: true }));
           element.scrollIntoView({ block: 'center' });
           return true;
         }
         const range = document.createRange();
         range.setStart(node, found + index);
         range.setEnd(node, found + index + 1);
         const box = range.getBoundingClientRect();
         return box.width === 0 && box.height === 0 ? false : { x: box.left + 1, y: box.top + box.height / 2 };
       }
     }
     return 'missing';`;
  if (where === 'centred') expect(await session.execute<true | 'missing'>(find, [selector, word, at, true])).toBe(true);
  const client = await waitFor(() => session.execute<{ x: number; y: number } | false | 'missing'>(find, [selector, word, at, false]).then((box) => box || undefined));
  if (client === undefined || client === 'missing') throw new Error(`"${word}" left ${selector} before it was measured`);
  // Screen coordinates without a window manager's frame: the pointer's offset holds.
  return { x: Math.round(client.x + dx), y: Math.round(client.y + dy) };
}
