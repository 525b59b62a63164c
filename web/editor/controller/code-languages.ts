// The twelve languages that the visual editor's code blocks offer, each
// loaded on first use, matched by name, alias or file extension.
import { LanguageDescription } from '@codemirror/language';
import { languages } from '@codemirror/language-data';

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
