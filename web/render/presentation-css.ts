// Layout of the full-window presentation view; colours follow the page's theme.

export const PRESENTATION_CSS = `
#presentation-view { position: fixed; inset: 0; width: 100%; height: 100%; max-width: none; max-height: none;
  margin: 0; padding: 0; border: 0; display: flex; flex-direction: column; z-index: 2147483000;
  background: var(--bg, #ffffff); color: var(--text, #1f2328); }
#presentation-view .presentation-toolbar { display: flex; align-items: center; gap: 1rem; padding: 0.5rem 1rem;
  border-bottom: 1px solid var(--border, #d8dee4); }
#presentation-view .presentation-title { flex: 1; margin: 0; font-size: 1rem; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
#presentation-view .presentation-counter { color: var(--muted, #6a737d); font-variant-numeric: tabular-nums; }
#presentation-view .presentation-stage { flex: 1; overflow: auto; display: flex; align-items: center; justify-content: center; outline: none; }
#presentation-view .presentation-stage > article { max-width: 60rem; width: 100%; padding: 2rem 3rem; font-size: 1.5rem; line-height: 1.5; }
#presentation-view .presentation-stage img { max-width: 100%; }
#presentation-view .presentation-nav { display: flex; justify-content: space-between; padding: 0.5rem 1rem; }
#presentation-view button { font: inherit; min-width: 2.5rem; }
`;
