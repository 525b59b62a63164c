import { beforeEach, expect, test } from 'vitest';
import { initInterfaceLanguage, setInterfaceLanguage } from '../../i18n';
import type { HomeRefusal } from '../lifecycle/host-members';
import { showHomeRefusal } from './home-refusal';

let notice: HTMLElement;
beforeEach(async () => {
  document.body.innerHTML = '<p id="home-refusal" role="alert" hidden></p>';
  notice = document.getElementById('home-refusal')!;
  await initInterfaceLanguage({ storedLocale: 'en' });
});

test.each<[HomeRefusal, string]>([
  ['root', 'Your home folder is set to “/”, the whole system, so Brindlemar reaches only the files and folders you choose in its dialogs. Set HOME to your own folder and restart Brindlemar.'],
  ['missing', 'Your home folder does not exist or is not a folder, so Brindlemar reaches only the files and folders you choose in its dialogs. Set HOME to your own folder and restart Brindlemar.'],
  ['not-owned', 'Your home folder belongs to another user, so Brindlemar reaches only the files and folders you choose in its dialogs. Set HOME to your own folder and restart Brindlemar.'],
])('a home folder refused as %s is explained in the window', async (refusal, text) => {
  await showHomeRefusal(async () => refusal, notice);
  expect(notice.hidden).toBe(false);
  expect(notice.textContent).toBe(text);
});

test('the notice follows the interface language', async () => {
  await showHomeRefusal(async () => 'not-owned', notice);
  await setInterfaceLanguage('de');
  expect(notice.textContent).toMatch(/^Ihr Benutzerordner gehört einem anderen Benutzer\./);
});

test('a home folder that was taken shows no notice', async () => {
  await showHomeRefusal(async () => null, notice);
  expect(notice.hidden).toBe(true);
  expect(notice.textContent).toBe('');
});
