import type { LanguageFn, Mode } from 'highlight.js';
import hljs from 'highlight.js/lib/core';
import { describe, expect, test } from 'vitest';
import { __languages, loadHighlightLanguages } from './highlight';

describe('highlighting languages', () => {
  test('fences load only the languages they name, by name or alias, with those these embed', async () => {
    const cases: [string[], string[]][] = [
      [['Py', 'nolang', ''], ['python']],
      [['html'], ['css', 'graphql', 'javascript', 'xml']],
      [['console', 'yml', 'c++', 'js'], ['bash', 'cpp', 'ruby', 'shell', 'yaml']],
      [['brainfog'], []],
    ];
    for (const [names, added] of cases) {
      const before = new Set(hljs.listLanguages());
      await loadHighlightLanguages(names);
      expect(hljs.listLanguages().filter((language) => !before.has(language)).sort(), JSON.stringify(names)).toEqual(added);
    }
  });

  test("the table holds each language's own aliases and the languages it embeds", async () => {
    for (const [name, language] of Object.entries(__languages)) {
      const definition = ((await language.load()).default as LanguageFn)(hljs);
      const embedded = new Set<string>();
      const seen = new Set<unknown>();
      const walk = (mode: Mode | undefined) => {
        if (!mode || typeof mode !== 'object' || seen.has(mode)) return;
        seen.add(mode);
        for (const sub of [mode.subLanguage ?? []].flat()) if (sub !== name && sub in __languages) embedded.add(sub);
        for (const child of [mode.contains, mode.variants, mode.starts].flat()) if (child && typeof child === 'object') walk(child as Mode);
      };
      walk(definition as Mode);
      expect({ name, aliases: language.aliases ?? [], embeds: [...(language.embeds ?? [])].sort() }).toEqual({
        name,
        aliases: definition.aliases ?? [],
        embeds: [...embedded].sort(),
      });
    }
  });
});
