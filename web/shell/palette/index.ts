// The command palette: its entries, their matching and the palette itself.

/** Builds the palette (appended to the body once); `open`, `close`, `isOpen`. */
export { createCommandPalette, type CommandPalette } from './command-palette';

/** The fixed entry list (each runs an action) and the browser edition's filter of it. */
export { paletteEntries, commandsForEdition, type PaletteEntry } from './entries';

/** Accent- and case-free search text, the score of an entry and the ranked, capped result list. */
export { normalizeCommandText, scoreCommand, rankCommands, MAX_RESULTS } from './scoring';

/** The title bar's Commands button: shortcut label, tooltip and click. */
export { installPaletteButton } from './palette-button';
