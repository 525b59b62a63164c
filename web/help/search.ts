// The manual's search: accent- and punctuation-blind substring matching with
// a small score, run over every article on each keystroke (31 articles need
// no index).

import type { HelpArticle, HelpBlock } from './build-manual';

/** Lower-case letters and digits, accents removed, one space between words. */
export function normalizeSearchText(text: string | null | undefined): string {
  return (text ?? '')
    .normalize('NFKD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/** The searchable text of one block: its text, items, topic cards or shortcut rows. */
export function helpBlockText(block: HelpBlock): string {
  switch (block.type) {
    case 'p':
    case 'heading':
    case 'note':
    case 'code':
      return block.text;
    case 'list':
      return block.items.join(' ');
    case 'topics':
      return block.items.map((item) => `${item.title} ${item.text} ${item.meta}`).join(' ');
    case 'shortcuts':
      return block.rows.flat().join(' ');
  }
}

/** Title, summary, keywords, category title and every block's text, lower-cased. */
export function helpArticleText(article: HelpArticle & { categoryTitle?: string }): string {
  return [article.title, article.summary, article.keywords, article.categoryTitle ?? '', ...article.blocks.map(helpBlockText)].join(' ').toLowerCase();
}

/**
 * The articles holding every word of `query`, best first: the keywords
 * holding the whole query, then per word a title equal to it, starting with it
 * or holding it, and keywords holding it. Equal scores keep manual order.
 */
export function searchHelpArticles<T extends HelpArticle & { categoryTitle?: string }>(articles: readonly T[], query: string, limit = 30): T[] {
  const q = normalizeSearchText(query);
  const tokens = q.split(' ').filter(Boolean);
  if (!tokens.length) return [];
  const scored: Array<{ article: T; score: number; position: number }> = [];
  articles.forEach((article, position) => {
    const title = normalizeSearchText(article.title);
    const keywords = normalizeSearchText(article.keywords);
    const all = normalizeSearchText(helpArticleText(article));
    let score = keywords.includes(q) ? 60 : 0;
    for (const token of tokens) {
      if (!all.includes(token)) return;
      if (title === token) score += 120;
      else if (title.startsWith(token)) score += 80;
      else if (title.includes(token)) score += 55;
      if (keywords.includes(token)) score += 25;
      score += 4;
    }
    scored.push({ article, score, position });
  });
  scored.sort((a, b) => b.score - a.score || a.position - b.position);
  return scored.slice(0, limit).map((entry) => entry.article);
}
