// The panel's own record: saved searches, bookmarks, board cards and the
// daily-note settings. Plain data and pure functions; whatever is read from
// storage goes through `normalizeKnowledgeState` first.

export const STATE_KEY = 'brindlemar:knowledge-tools:v1';
export const MAX_SAVED_SEARCHES = 24;
export const MAX_BOOKMARKS = 200;
export const MAX_CARDS = 60;
export const BOARD_MAX_X = 1800;
export const BOARD_MAX_Y = 1200;
export const BOARD_FILE_NAME = 'brindlemar-board.json';
const DEFAULT_DAILY_PATTERN = 'Daily/{date}.md';
const DEFAULT_DAILY_TEMPLATE = '# {date}\n\n';

export interface PropertyFilter {
  key: string;
  value?: string;
}

export interface KnowledgeQuery {
  root?: string;
  text?: string;
  tags: string[];
  properties: PropertyFilter[];
  matchAll: boolean;
}

export interface SavedSearch {
  id: string;
  name: string;
  query: KnowledgeQuery;
}

export interface BoardCard {
  id: string;
  path: string;
  title: string;
  x: number;
  y: number;
  width: number;
}

export interface KnowledgeState {
  version: 1;
  savedSearches: SavedSearch[];
  bookmarks: string[];
  board: { cards: BoardCard[] };
  daily: { pathPattern: string; template: string };
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function defaultKnowledgeState(): KnowledgeState {
  return { version: 1, savedSearches: [], bookmarks: [], board: { cards: [] }, daily: { pathPattern: DEFAULT_DAILY_PATTERN, template: DEFAULT_DAILY_TEMPLATE } };
}

/** A file name without its folders: the last segment of either separator. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? '';
}

/** Tags from a list or a comma-separated text: "#" dropped once, lower-cased, blanks out, at most 64. */
export function normalizeTags(tags: unknown): string[] {
  const pieces = Array.isArray(tags) ? tags : text(tags).split(',');
  return pieces
    .map((piece) => text(piece).trim().replace(/^#/, '').trim().toLowerCase())
    .filter(Boolean)
    .slice(0, 64);
}

/** One property filter from "key" or "key: value"; none when the key is blank. */
export function parsePropertyFilter(value: string): PropertyFilter[] {
  const colon = value.indexOf(':');
  const key = (colon < 0 ? value : value.slice(0, colon)).trim();
  const filterValue = colon < 0 ? '' : value.slice(colon + 1).trim();
  if (!key) return [];
  return [filterValue ? { key, value: filterValue } : { key }];
}

/** The query the Notes form describes. */
export function buildKnowledgeQuery(form: { root?: string; text?: string; tags?: string; property?: string; match?: string }): KnowledgeQuery {
  const query: KnowledgeQuery = {
    tags: normalizeTags(form.tags ?? ''),
    properties: parsePropertyFilter(form.property ?? ''),
    matchAll: form.match !== 'any',
  };
  const root = (form.root ?? '').trim();
  const words = (form.text ?? '').trim();
  if (root) query.root = root;
  if (words) query.text = words;
  return query;
}

/** A stored query made safe to use: the same rules as the form's. */
export function normalizeQuery(value: unknown): KnowledgeQuery {
  const record = isRecord(value) ? value : {};
  const properties = (Array.isArray(record.properties) ? record.properties : [])
    .filter(isRecord)
    .map((filter) => ({ key: text(filter.key).trim(), value: text(filter.value).trim() }))
    .filter((filter) => filter.key)
    .slice(0, 1)
    .map((filter) => (filter.value ? filter : { key: filter.key }));
  const query: KnowledgeQuery = { tags: normalizeTags(record.tags ?? []), properties, matchAll: record.matchAll !== false };
  const root = text(record.root).trim();
  const words = text(record.text).trim();
  if (root) query.root = root;
  if (words) query.text = words;
  return query;
}

export function queryHasFilter(query: KnowledgeQuery): boolean {
  return Boolean(query.text) || query.tags.length > 0 || query.properties.length > 0;
}

function normalizeSavedSearch(value: unknown, position: number): SavedSearch | null {
  if (!isRecord(value)) return null;
  const name = text(value.name).trim().slice(0, 80);
  if (!name) return null;
  const id = text(value.id).trim().slice(0, 80) || `search-${position}`;
  return { id, name, query: normalizeQuery(value.query) };
}

function normalizeBookmarks(value: unknown): string[] {
  const paths = (Array.isArray(value) ? value : []).map((entry) => text(entry).trim().slice(0, 2048)).filter(Boolean);
  return [...new Set(paths)].slice(0, MAX_BOOKMARKS);
}

/** A card made safe: null when it names no path. */
export function normalizeCard(value: unknown, position: number): BoardCard | null {
  if (!isRecord(value)) return null;
  const path = text(value.path).trim().slice(0, 2048);
  if (!path) return null;
  const coordinate = (raw: unknown, high: number) => clamp(typeof raw === 'number' && Number.isFinite(raw) ? raw : 24, 0, high);
  const rawWidth = typeof value.width === 'number' && Number.isFinite(value.width) && value.width !== 0 ? value.width : 220;
  return {
    id: text(value.id).trim().slice(0, 120) || `card-${position}`,
    path,
    title: (text(value.title).trim() || fileNameOf(path) || 'Untitled').slice(0, 160),
    x: coordinate(value.x, BOARD_MAX_X),
    y: coordinate(value.y, BOARD_MAX_Y),
    width: clamp(rawWidth, 150, 360),
  };
}

export function normalizeCards(value: unknown): BoardCard[] {
  const cards = Array.isArray(value) ? value.slice(0, MAX_CARDS) : [];
  return cards.map(normalizeCard).filter((card): card is BoardCard => card !== null);
}

/** Any stored value as a well-formed record; what cannot be used gives the defaults. */
export function normalizeKnowledgeState(value: unknown): KnowledgeState {
  const state = defaultKnowledgeState();
  if (!isRecord(value)) return state;
  const searches = Array.isArray(value.savedSearches) ? value.savedSearches.slice(0, MAX_SAVED_SEARCHES) : [];
  state.savedSearches = searches.map(normalizeSavedSearch).filter((entry): entry is SavedSearch => entry !== null);
  state.bookmarks = normalizeBookmarks(value.bookmarks);
  state.board.cards = normalizeCards(isRecord(value.board) ? value.board.cards : []);
  const daily = isRecord(value.daily) ? value.daily : {};
  state.daily.pathPattern = (text(daily.pathPattern).trim() || DEFAULT_DAILY_PATTERN).slice(0, 512);
  state.daily.template = (typeof daily.template === 'string' ? daily.template : DEFAULT_DAILY_TEMPLATE).slice(0, 262_144);
  return state;
}

/** A fresh card for the document at the board's n-th position. */
export function newCard(document: { path: string; title?: string }, position: number, now = Date.now()): BoardCard {
  return {
    id: `card-${now}-${position}`,
    path: document.path,
    title: (document.title?.trim() || fileNameOf(document.path) || 'Untitled').slice(0, 160),
    x: 24 + (position % 4) * 235,
    y: 24 + Math.floor(position / 4) * 112,
    width: 220,
  };
}

/** The state with a card for `document`, unchanged when it has one already or the board is full. */
export function withCard(state: KnowledgeState, document: { path: string; title?: string }): KnowledgeState {
  const cards = state.board.cards;
  if (cards.length >= MAX_CARDS || cards.some((card) => card.path === document.path)) return state;
  return { ...state, board: { cards: [...cards, newCard(document, cards.length)] } };
}

export function newSearchId(now = Date.now()): string {
  return `search-${now}-${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;
}

/** The board file's text. */
export function serializeBoard(cards: BoardCard[]): string {
  return JSON.stringify({ format: 'brindlemar-canvas', version: 1, cards: normalizeCards(cards) }, null, 2);
}

/** The cards of a board file; null when the text is not one. */
export function parseBoard(source: string): BoardCard[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(source);
  } catch {
    return null;
  }
  if (!isRecord(parsed) || parsed.format !== 'brindlemar-canvas' || parsed.version !== 1) return null;
  return normalizeCards(parsed.cards);
}
