import { expect, test } from 'vitest';
import { readWikiAppAddress, wikiAppAddress, withoutWikiAppLink } from './wiki-app-address';

test.each([
  ['Settings', 'web:/Browser Library/Drafts/Home.md'],
  ['Target note#Second part', 'web:/Browser Library/Drafts/Home.md'],
  ['Folder/Ünïcode & more?#A #b', '/home/me/notes/a b.md'],
  ['#Heading only', null],
])('the address of [[%s]] from %s reads back as written', (target, from) => {
  const address = wikiAppAddress(target, from);
  expect(address).toMatch(/^\?wiki=/);
  expect(address).not.toContain('.html');
  expect(readWikiAppAddress(address)).toEqual({ target, from });
});

test.each(['', '?lang=de', '?wiki=', '?wiki=%20%20&from=x', '?from=web:/Notes/a.md'])('the address query %j names no wiki link', (search) => {
  expect(readWikiAppAddress(search)).toBeNull();
});

test('removing the wiki link from an address keeps its other parameters', () => {
  expect(withoutWikiAppLink(`?lang=de&${wikiAppAddress('Plan', 'web:/Notes/a.md').slice(1)}`)).toBe('?lang=de');
  expect(withoutWikiAppLink(wikiAppAddress('Plan', null))).toBe('');
});
