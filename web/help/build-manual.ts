// Builds the manual from its outline and the `help` texts of one language.
// Every text is looked up once per build; a language change needs a new build.

import { INTERFACE_LOCALES, shortcutLabel, type MessageValues } from '../i18n';
import { detectPlatform } from '../core/platform';
import { CODE_SAMPLES, MANUAL_OUTLINE, SHORTCUT_ROWS, TEXT_SHORTCUTS, WELCOME_TOPICS, outlineSteps, type ArticleOutline } from './manual-outline';
import { RELEASE_NOTES } from './release-notes';
import { searchHelpArticles } from './search';

export type HelpBlock =
  | { type: 'p'; text: string }
  | { type: 'heading'; text: string; id: string }
  | { type: 'list'; ordered: boolean; items: string[] }
  | { type: 'note'; title: string; text: string; tone: 'info' | 'warning' }
  | { type: 'shortcuts'; rows: Array<[string, string]> }
  | { type: 'code'; text: string }
  | { type: 'topics'; items: Array<{ id: string; title: string; text: string; meta: string }> };

export interface HelpArticle {
  id: string;
  title: string;
  /** Display text such as "3 min". */
  duration: string;
  tutorial?: true;
  summary: string;
  /** Space-separated search words, never shown. */
  keywords: string;
  blocks: HelpBlock[];
}

export interface ManualArticle extends HelpArticle {
  categoryId: string;
  categoryTitle: string;
}

export interface HelpManual {
  categories: Array<{ id: string; title: string; articles: HelpArticle[] }>;
  /** Every article in manual order: the order of previous/next and of equal search scores. */
  articles: ManualArticle[];
  /** The article `id`, or `welcome` for any id that is not one. */
  getArticle(id: string): ManualArticle;
  search(query: string, limit?: number): ManualArticle[];
}

export type Translate = (key: string, values?: MessageValues) => string;

const MINUTES = new Map(MANUAL_OUTLINE.flatMap((category) => category.articles.map((entry) => [entry.id, entry.minutes] as const)));

/** The newest release's day as a long date in UTC, in the language's own form. */
export function releaseDateLabel(locale: string, date = RELEASE_NOTES[0].date): string {
  const tag = INTERFACE_LOCALES.find((entry) => entry.id === locale)?.language ?? 'en-CA';
  return new Intl.DateTimeFormat(tag, { dateStyle: 'long', timeZone: 'UTC' }).format(new Date(`${date}T00:00:00Z`));
}

function buildArticle(outline: ArticleOutline, translate: Translate, platform: string, date: string): HelpArticle {
  const { id } = outline;
  const key = (suffix: string) => `help.${id}.${suffix}`;
  const shortcuts = (place: string): MessageValues => {
    const [first, second] = TEXT_SHORTCUTS[`${id}/${place}`] ?? [];
    return {
      ...(first ? { shortcut: shortcutLabel(first, platform) } : {}),
      ...(second ? { shortcut2: shortcutLabel(second, platform) } : {}),
    };
  };
  const blocks = outlineSteps(outline.outline).map((step, n): HelpBlock => {
    const base = `block${n}`;
    switch (step.kind) {
      case 'p':
        return { type: 'p', text: translate(key(`${base}.text`), shortcuts(`${n}`)) };
      case 'heading':
        return { type: 'heading', text: translate(key(`${base}.text`)), id: step.id };
      case 'code':
        return { type: 'code', text: CODE_SAMPLES[`${id}/${n}`] ?? '' };
      case 'note':
        return {
          type: 'note',
          title: translate(key(`${base}.title`)),
          text: translate(key(`${base}.text`), { ...shortcuts(`${n}`), ...(id === 'whats-new' ? { date } : {}) }),
          tone: step.warning ? 'warning' : 'info',
        };
      case 'list':
        return {
          type: 'list',
          ordered: step.ordered,
          items: Array.from({ length: step.count }, (_, m) => translate(key(`${base}.item${m}`), shortcuts(`${n}/item${m}`))),
        };
      case 'keys': {
        const accelerators = SHORTCUT_ROWS[`${id}/${n}`] ?? [];
        return { type: 'shortcuts', rows: accelerators.map((accelerator, m) => [translate(key(`${base}.row${m}`)), shortcutLabel(accelerator, platform)]) };
      }
      case 'topics':
        return {
          type: 'topics',
          items: WELCOME_TOPICS.slice(0, step.count).map((target) => ({
            id: target,
            title: translate(key(`${base}.${target}.title`)),
            text: translate(key(`${base}.${target}.text`)),
            meta: translate('help.tutorialDuration', { count: MINUTES.get(target) ?? 0 }),
          })),
        };
    }
  });
  return {
    id,
    title: translate(key('title'), id === 'whats-new' ? { version: RELEASE_NOTES[0].version } : undefined),
    duration: translate('help.duration', { count: outline.minutes }),
    ...(outline.tutorial ? { tutorial: true as const } : {}),
    summary: translate(key('summary')),
    keywords: translate(key('keywords')),
    blocks,
  };
}

/**
 * The manual in the language `translate` answers in. `locale` is that
 * language's id (it formats the release date); `platform` picks the labels
 * of the shortcuts.
 */
export function buildHelpManual(translate: Translate, locale: string, platform: string = detectPlatform()): HelpManual {
  const date = releaseDateLabel(locale);
  const categories = MANUAL_OUTLINE.map((category) => ({
    id: category.id,
    title: translate(`help.category.${category.id}`),
    articles: category.articles.map((outline) => buildArticle(outline, translate, platform, date)),
  }));
  const articles = categories.flatMap((category) => category.articles.map((entry) => ({ ...entry, categoryId: category.id, categoryTitle: category.title })));
  const byId = new Map(articles.map((entry) => [entry.id, entry]));
  return {
    categories,
    articles,
    getArticle: (id) => byId.get(id) ?? articles[0],
    search: (query, limit = 30) => searchHelpArticles(articles, query, limit),
  };
}
