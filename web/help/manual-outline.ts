// The manual's fixed structure: eight categories, thirty-one articles and the
// blocks of each, written in a short outline form. Every text comes from the
// `help` catalog under keys the outline implies (see manual-keys.ts); only
// the code samples and the accelerators of the shortcut tables live here.

/**
 * One article's blocks, comma separated: `p` a paragraph, `h:id` a heading,
 * `list(k)` / `ol(k)` a bulleted / numbered list of k items, `note` / `note!`
 * an info / warning note, `keys(k)` a shortcut table of k rows, `code` a code
 * sample, `topics(k)` k topic cards.
 */
export interface ArticleOutline {
  readonly id: string;
  readonly minutes: number;
  readonly tutorial?: true;
  readonly outline: string;
}

export interface CategoryOutline {
  readonly id: string;
  readonly articles: readonly ArticleOutline[];
}

const article = (id: string, minutes: number, outline: string, tutorial?: true): ArticleOutline => ({ id, minutes, outline, ...(tutorial ? { tutorial } : {}) });

export const MANUAL_OUTLINE: readonly CategoryOutline[] = [
  {
    id: 'start',
    articles: [
      article('welcome', 3, 'p, note, h:paths, topics(4), h:principles, list(3), h:find-help, p'),
      article('whats-new', 2, 'note, list(1), p'),
      article('desktop-quick-start', 5, 'h:open, p, ol(3), h:edit, p, list(3), p, h:review, p, h:save, p, note, keys(6)', true),
      article('browser-light', 4, 'p, h:storage, list(6), h:file-actions, ol(5), p, h:full-app, p, note!', true),
      article('keyboard-shortcuts', 3, 'note, h:files, keys(8), h:views, keys(9), h:output, keys(5), p'),
    ],
  },
  {
    id: 'files',
    articles: [
      article('files-lifecycle', 6, 'h:open, p, h:create, p, h:manage, p, note, h:external, p'),
      article('storage-privacy', 4, 'h:documents, p, h:browser, p, h:settings, list(3), h:network, list(3), note!'),
      article('library-search', 5, 'h:sidebar, list(3), h:notes, p, h:links, p, h:graph, p, note'),
    ],
  },
  {
    id: 'writing',
    articles: [
      article('editing-continuum', 6, 'h:views, p, h:protected, p, h:review, p, h:controls, list(5), note'),
      article('markdown-features', 7, 'h:core, p, h:math, p, code, h:diagrams, p, code, h:extensions, list(3), h:citations, p, note'),
      article('images-assets', 3, 'p, h:unsaved, p, h:moving, p, h:publishing, p, note'),
      article('focus-reading', 4, 'list(6), h:custom-themes, p, p, h:presentation, p, note'),
      article('writing-review', 4, 'h:review, p, h:authorship, p, list(4), note'),
    ],
  },
  {
    id: 'safety',
    articles: [
      article('source-safety', 5, 'p, h:exact, list(3), h:conflicts, p, h:atomic, p, note!'),
      article('history-git', 5, 'h:history, p, h:git, p, h:layers, list(4), note'),
      article('private-sync', 6, 'p, h:setup, ol(5), h:conflicts, p, note!'),
    ],
  },
  {
    id: 'assistant',
    articles: [
      article('assistant-overview', 6, 'p, h:request, ol(5), h:source, p, h:stop, p, note', true),
      article('cloud-ai', 5, 'p, h:check, p, h:keys, list(4), note!'),
      article('local-ai', 7, 'p, h:flow, ol(5), h:verification, p, h:failure, list(4), note'),
      article('ai-privacy', 4, 'h:before, list(5), h:after, list(5), note!'),
    ],
  },
  {
    id: 'share',
    articles: [
      article('collaboration', 7, 'p, h:start, ol(5), h:roles, p, h:offline, p, note!'),
      article('extensions', 6, 'p, h:install, ol(4), h:permissions, p, h:updates, p, note!'),
      article('capture', 4, 'p, h:notes, p, h:reading, p, note'),
    ],
  },
  {
    id: 'publish',
    articles: [
      article('publish-overview', 6, 'h:choose, list(8), h:steps, ol(5), h:profiles, p, note, h:quick, p', true),
      article('pandoc-exports', 6, 'p, h:before, ol(5), h:inputs, list(5), h:error-2, p, note, note, note'),
      article('pdf-print', 4, 'p, h:export, ol(4), h:troubleshoot, list(5), note'),
      article('html-sites', 5, 'h:html, p, h:site, p, h:encryption, p, p, h:validate, list(3), note'),
    ],
  },
  {
    id: 'support',
    articles: [
      article('troubleshooting', 7, 'h:start, ol(5), h:files, list(4), h:publishing, list(4), h:optional, list(4), note'),
      article('data-privacy', 5, 'h:documents, p, h:controls, list(5), h:destinations, p, note'),
      article('accessibility', 4, 'p, h:keyboard, list(4), h:visual, list(4), h:responsive, p, note'),
      article('about-performance', 3, 'p, list(5), h:responsive, p, note'),
    ],
  },
];

/** The topic cards of the `welcome` article, in order. */
export const WELCOME_TOPICS: readonly string[] = ['desktop-quick-start', 'browser-light', 'publish-overview', 'assistant-overview'];

/** The literal code samples, by article and block position. */
export const CODE_SAMPLES: Readonly<Record<string, string>> = {
  'markdown-features/4': 'Inline: $E = mc^2$\n\n$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$',
  'markdown-features/7': '```mermaid\nflowchart LR\n  Draft --> Review --> Publish\n```',
};

/** The accelerators of each shortcut table, by article and block position, in row order. */
export const SHORTCUT_ROWS: Readonly<Record<string, readonly string[]>> = {
  'desktop-quick-start/12': ['CmdOrCtrl+O', 'CmdOrCtrl+Shift+O', 'CmdOrCtrl+S', 'CmdOrCtrl+Shift+S', 'CmdOrCtrl+/', 'CmdOrCtrl+Shift+D'],
  'keyboard-shortcuts/2': ['CmdOrCtrl+N', 'CmdOrCtrl+O', 'CmdOrCtrl+Shift+O', 'CmdOrCtrl+S', 'CmdOrCtrl+Shift+S', 'CmdOrCtrl+F', 'CmdOrCtrl+Shift+H', 'CmdOrCtrl+Shift+F'],
  'keyboard-shortcuts/4': [
    'CmdOrCtrl+K',
    'CmdOrCtrl+/',
    'CmdOrCtrl+Shift+E',
    'CmdOrCtrl+Shift+1',
    'CmdOrCtrl+Shift+L',
    'CmdOrCtrl+Alt+F',
    'CmdOrCtrl+Alt+T',
    'CmdOrCtrl+Alt+R',
    'CmdOrCtrl+Alt+P',
  ],
  'keyboard-shortcuts/6': ['CmdOrCtrl+Shift+D', 'CmdOrCtrl+E', 'CmdOrCtrl+P', 'F1', 'Escape'],
};

/**
 * The accelerators passed as `{shortcut}` (and `{shortcut2}`) to a text, by
 * article and block position, with `/item<m>` for a list item.
 */
export const TEXT_SHORTCUTS: Readonly<Record<string, readonly [string, string?]>> = {
  'welcome/7': ['CmdOrCtrl+F'],
  'desktop-quick-start/6': ['CmdOrCtrl+Alt+R'],
  'desktop-quick-start/10': ['CmdOrCtrl+S'],
  'browser-light/4/item2': ['CmdOrCtrl+S'],
  'browser-light/5': ['CmdOrCtrl+K'],
  'keyboard-shortcuts/0': ['CmdOrCtrl', 'Alt'],
  'focus-reading/0/item0': ['CmdOrCtrl+Alt+R'],
  'pdf-print/2/item0': ['CmdOrCtrl+P'],
  'accessibility/2/item0': ['CmdOrCtrl+K'],
};

export type OutlineStep =
  | { kind: 'p' | 'code' }
  | { kind: 'heading'; id: string }
  | { kind: 'list'; ordered: boolean; count: number }
  | { kind: 'note'; warning: boolean }
  | { kind: 'keys' | 'topics'; count: number };

/** The steps of an outline text, in order. */
export function outlineSteps(outline: string): OutlineStep[] {
  return outline.split(',').map((raw) => {
    const part = raw.trim();
    const counted = /^(list|ol|keys|topics)\((\d+)\)$/.exec(part);
    if (counted) {
      const count = Number(counted[2]);
      if (counted[1] === 'list' || counted[1] === 'ol') return { kind: 'list', ordered: counted[1] === 'ol', count };
      return { kind: counted[1] as 'keys' | 'topics', count };
    }
    if (part.startsWith('h:')) return { kind: 'heading', id: part.slice(2) };
    if (part === 'note' || part === 'note!') return { kind: 'note', warning: part === 'note!' };
    if (part === 'p' || part === 'code') return { kind: part };
    throw new Error(`Unknown outline block "${part}"`);
  });
}

/** Every catalog key an article's blocks use, in order. */
export function articleBlockKeys(article: ArticleOutline): string[] {
  const keys: string[] = [];
  outlineSteps(article.outline).forEach((step, n) => {
    const base = `help.${article.id}.block${n}`;
    switch (step.kind) {
      case 'p':
      case 'heading':
        keys.push(`${base}.text`);
        break;
      case 'note':
        keys.push(`${base}.title`, `${base}.text`);
        break;
      case 'list':
        for (let m = 0; m < step.count; m++) keys.push(`${base}.item${m}`);
        break;
      case 'keys':
        for (let m = 0; m < step.count; m++) keys.push(`${base}.row${m}`);
        break;
      case 'topics':
        for (const target of WELCOME_TOPICS.slice(0, step.count)) keys.push(`${base}.${target}.title`, `${base}.${target}.text`);
        break;
      case 'code':
        break;
    }
  });
  return keys;
}

/** The panel's own texts. */
export const PANEL_KEYS: readonly string[] = [
  'contents', 'title', 'close', 'navigation', 'searchLabel', 'searchPlaceholder', 'back', 'offline', 'version', 'shortcuts', 'results',
  'articles', 'noMatch', 'searchHint', 'done', 'tutorial', 'onPage', 'completeTitle', 'incompleteTitle', 'completeHint', 'incompleteHint',
  'completed', 'markComplete', 'previous', 'next',
].map((name) => `help.${name}`);

/** Every key of the `help` namespace, as the outline implies it. */
export function helpCatalogKeys(): string[] {
  const keys = ['help.duration', 'help.tutorialDuration', ...PANEL_KEYS];
  for (const category of MANUAL_OUTLINE) {
    keys.push(`help.category.${category.id}`);
    for (const entry of category.articles) keys.push(`help.${entry.id}.title`, `help.${entry.id}.summary`, `help.${entry.id}.keywords`, ...articleBlockKeys(entry));
  }
  return keys;
}
