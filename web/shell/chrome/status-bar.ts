// The status bar: statistics, badges, the theme and mode buttons, the
// review indicator and the one short-message area (`flash`).
import { bindAttribute, bindText, lookupMessage, onLanguageChange } from '../../i18n';
import { BUILT_IN_THEME_IDS } from '../../themes';
import type { ModeBadges } from '../lifecycle/ports';

/** How long a flashed message stays. */
export const FLASH_MS = 2200;

type Figures = { words: number; characters: number; minutes: number };
/** Counts `text`; null when `stale` told it a newer text came first. */
type Statistics = (text: string, stale: () => boolean) => Figures | null | Promise<Figures | null>;

export interface StatusBar {
  update(markdown: string): void;
  setBadges(badges: ModeBadges): void;
  setTheme(id: string, customName?: string | null): void;
  setFidelity(state: { visible: boolean }): void;
  onFidelityClick(handler: () => void): void;
  onThemeClick(handler: () => void): void;
  onModeClick(handler: () => void): void;
  flash(text: string): void;
}

const NO_BADGES: ModeBadges = { sourceMode: false, focusMode: false, typewriterMode: false, readingMode: false, autosave: false };

const required = (id: string) => {
  const element = document.getElementById(id);
  if (!element) throw new Error(`The page has no #${id}`);
  return element;
};

/** Builds the status bar over the page's elements; `statistics` defaults to the document-statistics module. */
export async function createStatusBar(statistics?: Statistics): Promise<StatusBar> {
  const count = statistics ?? (await import('../../editor')).countStatistics;
  const stats = required('status-stats');
  const flashArea = required('status-flash');
  const fidelity = required('status-fidelity');
  const mode = required('status-mode');
  const badgesArea = required('status-badges');
  const theme = required('status-theme');
  let flashTimer: ReturnType<typeof setTimeout> | undefined;
  let badges = NO_BADGES;
  let themeId = 'light';
  let customName: string | null = null;
  let counting = 0;

  function renderBadges(): void {
    const on: [boolean, string][] = [
      [badges.sourceMode, 'status.source'],
      [badges.focusMode, 'status.focus'],
      [badges.typewriterMode, 'status.typewriter'],
      [badges.autosave, 'status.autosave'],
    ];
    badgesArea.replaceChildren(
      ...on.filter(([flag]) => flag).map(([, key]) => {
        const badge = document.createElement('span');
        badge.className = 'badge';
        badge.textContent = lookupMessage(key);
        return badge;
      }),
    );
    const reading = badges.readingMode;
    mode.textContent = lookupMessage(reading ? 'status.reading' : 'status.readingView');
    mode.setAttribute('aria-pressed', String(reading));
    const hint = lookupMessage(reading ? 'status.edit' : 'status.read');
    mode.title = hint;
    mode.setAttribute('aria-label', hint);
  }

  function renderTheme(): void {
    const name = customName || (BUILT_IN_THEME_IDS.includes(themeId) ? lookupMessage(`theme.${themeId}`) : themeId);
    theme.textContent = name;
    const label = lookupMessage('status.theme', { name });
    theme.title = label;
    theme.setAttribute('aria-label', label);
  }

  bindText(stats, 'stats.empty');
  bindText(required('status-fidelity-text'), 'status.review');
  bindAttribute(fidelity, 'aria-label', 'status.review');
  renderBadges();
  renderTheme();
  onLanguageChange(() => {
    renderBadges();
    renderTheme();
  });

  return {
    update(markdown) {
      const mine = ++counting;
      const stale = () => mine !== counting;
      const show = (figures: Figures | null) => {
        if (!figures || stale()) return;
        if (figures.words === 0) bindText(stats, 'stats.empty');
        else bindText(stats, 'stats.document', { ...figures });
      };
      const counted = count(markdown, stale);
      if (counted instanceof Promise) void counted.then(show);
      else show(counted);
    },
    setBadges(next) {
      badges = { ...next };
      renderBadges();
    },
    setTheme(id, name = null) {
      themeId = id;
      customName = name || null;
      renderTheme();
    },
    setFidelity({ visible }) {
      fidelity.hidden = !visible;
    },
    onFidelityClick: (handler) => fidelity.addEventListener('click', handler),
    onThemeClick: (handler) => theme.addEventListener('click', handler),
    onModeClick: (handler) => mode.addEventListener('click', handler),
    flash(text) {
      clearTimeout(flashTimer);
      flashArea.textContent = text;
      flashTimer = setTimeout(() => (flashArea.textContent = ''), FLASH_MS);
    },
  };
}
