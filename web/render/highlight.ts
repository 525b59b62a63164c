// Code highlighting of fenced blocks in rendered articles. Each language is
// a chunk of its own, loaded only for documents whose fences name it (by its
// name or an alias), with the languages it highlights parts of itself in.

import type { LanguageFn } from 'highlight.js';
import hljs from 'highlight.js/lib/core';
import { escapeHtml } from './escape';

interface Language {
  load: () => Promise<{ default: LanguageFn }>;
  /** The other names a fence may give it (the language's own aliases). */
  aliases?: string[];
  /** Languages it highlights embedded text in (a style or script element of HTML). */
  embeds?: string[];
}

const LANGUAGES: Record<string, Language> = {
  xml: {
    load: () => import('highlight.js/lib/languages/xml'),
    aliases: ['html', 'xhtml', 'rss', 'atom', 'xjb', 'xsd', 'xsl', 'plist', 'wsf', 'svg'],
    embeds: ['css', 'javascript'],
  },
  bash: { load: () => import('highlight.js/lib/languages/bash'), aliases: ['sh', 'zsh'] },
  c: { load: () => import('highlight.js/lib/languages/c'), aliases: ['h'] },
  cpp: { load: () => import('highlight.js/lib/languages/cpp'), aliases: ['cc', 'c++', 'h++', 'hpp', 'hh', 'hxx', 'cxx'] },
  csharp: { load: () => import('highlight.js/lib/languages/csharp'), aliases: ['cs', 'c#'] },
  css: { load: () => import('highlight.js/lib/languages/css') },
  markdown: { load: () => import('highlight.js/lib/languages/markdown'), aliases: ['md', 'mkdown', 'mkd'], embeds: ['xml'] },
  diff: { load: () => import('highlight.js/lib/languages/diff'), aliases: ['patch'] },
  ruby: { load: () => import('highlight.js/lib/languages/ruby'), aliases: ['rb', 'gemspec', 'podspec', 'thor', 'irb'] },
  go: { load: () => import('highlight.js/lib/languages/go'), aliases: ['golang'] },
  graphql: { load: () => import('highlight.js/lib/languages/graphql'), aliases: ['gql'] },
  ini: { load: () => import('highlight.js/lib/languages/ini'), aliases: ['toml'] },
  java: { load: () => import('highlight.js/lib/languages/java'), aliases: ['jsp'] },
  javascript: { load: () => import('highlight.js/lib/languages/javascript'), aliases: ['js', 'jsx', 'mjs', 'cjs'], embeds: ['xml', 'css', 'graphql'] },
  json: { load: () => import('highlight.js/lib/languages/json'), aliases: ['jsonc'] },
  kotlin: { load: () => import('highlight.js/lib/languages/kotlin'), aliases: ['kt', 'kts'] },
  less: { load: () => import('highlight.js/lib/languages/less') },
  lua: { load: () => import('highlight.js/lib/languages/lua'), aliases: ['pluto'] },
  makefile: { load: () => import('highlight.js/lib/languages/makefile'), aliases: ['mk', 'mak', 'make'] },
  perl: { load: () => import('highlight.js/lib/languages/perl'), aliases: ['pl', 'pm'] },
  objectivec: { load: () => import('highlight.js/lib/languages/objectivec'), aliases: ['mm', 'objc', 'obj-c', 'obj-c++', 'objective-c++'] },
  php: { load: () => import('highlight.js/lib/languages/php') },
  'php-template': { load: () => import('highlight.js/lib/languages/php-template'), embeds: ['xml', 'php'] },
  plaintext: { load: () => import('highlight.js/lib/languages/plaintext'), aliases: ['text', 'txt'] },
  python: { load: () => import('highlight.js/lib/languages/python'), aliases: ['py', 'gyp', 'ipython'] },
  'python-repl': { load: () => import('highlight.js/lib/languages/python-repl'), aliases: ['pycon'], embeds: ['python'] },
  r: { load: () => import('highlight.js/lib/languages/r') },
  rust: { load: () => import('highlight.js/lib/languages/rust'), aliases: ['rs'] },
  scss: { load: () => import('highlight.js/lib/languages/scss') },
  shell: { load: () => import('highlight.js/lib/languages/shell'), aliases: ['console', 'shellsession'], embeds: ['bash'] },
  sql: { load: () => import('highlight.js/lib/languages/sql') },
  swift: { load: () => import('highlight.js/lib/languages/swift') },
  yaml: { load: () => import('highlight.js/lib/languages/yaml'), aliases: ['yml'], embeds: ['ruby'] },
  typescript: { load: () => import('highlight.js/lib/languages/typescript'), aliases: ['ts', 'tsx', 'mts', 'cts'], embeds: ['xml', 'css', 'graphql'] },
  vbnet: { load: () => import('highlight.js/lib/languages/vbnet'), aliases: ['vb'] },
  wasm: { load: () => import('highlight.js/lib/languages/wasm') },
};

/** Every name and alias, lower case, with the language it calls. */
const NAMED = new Map(Object.entries(LANGUAGES).flatMap(([name, language]) => [name, ...(language.aliases ?? [])].map((alias) => [alias, name])));

const loading = new Map<string, Promise<void>>();

function load(name: string): Promise<void> {
  let loaded = loading.get(name);
  if (!loaded) {
    loaded = LANGUAGES[name].load().then((module) => hljs.registerLanguage(name, module.default));
    // A failed load may be tried again by a later render.
    loaded.catch(() => loading.delete(name));
    loading.set(name, loaded);
  }
  return loaded;
}

/**
 * Loads the languages that fences call by the names given (as a fence's
 * info gives them; unknown ones are left out), with the languages they
 * embed. A language not loaded is rendered as plain code.
 */
export async function loadHighlightLanguages(names: Iterable<string>): Promise<void> {
  const wanted = new Set<string>();
  const add = (name: string) => {
    if (wanted.has(name)) return;
    wanted.add(name);
    for (const embedded of LANGUAGES[name].embeds ?? []) add(embedded);
  };
  for (const name of names) {
    const language = NAMED.get(name.trim().toLowerCase());
    if (language) add(language);
  }
  await Promise.all([...wanted].map(load));
}

/** A fence as `pre.hljs > code`, highlighted when its language is loaded. */
export function highlightFence(code: string, language: string): string {
  const name = language.trim().toLowerCase();
  const known = name ? hljs.getLanguage(name) : undefined;
  const body = known ? hljs.highlight(code, { language: name, ignoreIllegals: true }).value : escapeHtml(code);
  return `<pre class="hljs"><code>${body}</code></pre>`;
}

/** @internal The table of languages, for the test that checks it against the languages themselves. */
export const __languages = LANGUAGES;
