// The twelve languages that the visual editor's code blocks offer, each
// loaded on first use, matched by name, alias or file extension.
import { LanguageDescription } from '@codemirror/language';
import { languages } from '@codemirror/language-data';
import { codeBlockConfig } from '@milkdown/kit/component/code-block';
import type { Ctx } from '@milkdown/kit/ctx';

const TABLE: [name: string, alias: string[], extensions: string[]][] = [
  ['Markdown', ['md'], ['md', 'markdown', 'mdown', 'mkd']],
  ['JavaScript', ['js', 'node', 'ecmascript'], ['js', 'mjs', 'cjs']],
  ['JSX', [], ['jsx']],
  ['TypeScript', ['ts'], ['ts']],
  ['TSX', [], ['tsx']],
  ['JSON', ['json5'], ['json', 'map']],
  ['HTML', ['xhtml'], ['html', 'htm']],
  ['CSS', [], ['css']],
  ['Python', ['py'], ['py', 'pyw']],
  ['SQL', [], ['sql']],
  ['Shell', ['bash', 'sh', 'zsh'], ['sh', 'bash', 'zsh']],
  ['Rust', ['rs'], ['rs']],
];

export const CODE_BLOCK_LANGUAGES: readonly LanguageDescription[] = TABLE.map(([name, alias, extensions]) => {
  const packaged = languages.find((language) => language.name === name);
  if (!packaged) throw new Error(`Missing code language: ${name}`);
  return LanguageDescription.of({ name, alias, extensions, load: () => packaged.load() });
});

/**
 * Gives the code blocks of an editor these languages. Set as the editor's
 * own configuration, after its features: passed among the feature options,
 * the list would be merged entry by entry into the library's default list of
 * every language, the aliases of one language added to another's (a `js`
 * block was highlighted as CSS).
 */
export function useCodeBlockLanguages(ctx: Ctx): void {
  ctx.update(codeBlockConfig.key, (config) => ({ ...config, languages: [...CODE_BLOCK_LANGUAGES] }));
}
