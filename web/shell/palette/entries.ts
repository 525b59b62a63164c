// The command palette's fixed list of commands. Labels and sections are
// message keys looked up each time they are shown, so they follow the
// interface language; keywords stay English.
import { acceleratorFor, actionDefinition, type ActionId } from '../menu/action-table';
import type { ActionRequest } from '../menu/actions';

export interface PaletteEntry {
  readonly label: string;
  readonly section: string;
  readonly keywords?: string;
  /** An accelerator in the shell's syntax, shown as its platform label. */
  readonly shortcut?: string;
  /** Set on entries only the desktop application offers. */
  readonly surface?: 'desktop';
  /** Whether the entry's action can run now; the palette lists only entries that can. */
  available?(): boolean;
  run(): unknown;
}

// Shortcuts and editions come from the action table.
interface EntryRow {
  label: string;
  section: string;
  keywords?: string;
  action: ActionId;
  payload?: string;
}

const S = {
  file: 'command.section.file',
  library: 'command.section.library',
  safety: 'command.section.source-and-safety',
  navigate: 'command.section.navigate',
  edit: 'command.section.edit',
  view: 'command.section.view',
  appearance: 'command.section.appearance',
  writing: 'command.section.writing',
  export: 'command.section.export',
  share: 'command.section.share',
  tools: 'command.section.tools',
  help: 'command.section.help',
};

const ROWS: EntryRow[] = [
  { label: 'new-document', section: S.file, keywords: 'blank create', action: 'new' },
  { label: 'open-file', section: S.file, keywords: 'markdown document', action: 'open-file' },
  { label: 'open-folder', section: S.library, keywords: 'workspace library', action: 'open-folder' },
  { label: 'save', section: S.file, action: 'save' },
  { label: 'save-as', section: S.file, action: 'save-as' },
  { label: 'review-source-changes', section: S.safety, keywords: 'diff fidelity exact markdown', action: 'review-changes' },
  { label: 'find-in-document', section: S.navigate, action: 'find' },
  { label: 'find-and-replace', section: S.edit, keywords: 'change all pattern', action: 'replace' },
  { label: 'search-open-folder', section: S.library, keywords: 'find files workspace', action: 'sidebar-tab-search' },
  { label: 'show-files', section: S.library, action: 'sidebar-tab-files' },
  { label: 'show-outline', section: S.navigate, action: 'sidebar-tab-outline' },
  { label: 'toggle-source-mode', section: S.view, keywords: 'raw markdown', action: 'source-mode' },
  { label: 'toggle-focus-mode', section: S.view, action: 'focus-mode' },
  { label: 'toggle-typewriter-mode', section: S.view, action: 'typewriter-mode' },
  { label: 'toggle-reading-view', section: S.view, keywords: 'lock read only', action: 'reading-mode' },
  { label: 'typography', section: S.appearance, keywords: 'font size line spacing page width serif', action: 'typography' },
  { label: 'present-document', section: S.view, keywords: 'slides fullscreen talk', action: 'presentation' },
  { label: 'attach-bibliography', section: S.writing, keywords: 'bibtex csl json citations references academic', action: 'attach-bibliography' },
  { label: 'review-writing', section: S.writing, keywords: 'readability repetition sentence passive filler style local', action: 'writing-review' },
  { label: 'brindlemar-assistant', section: S.writing, keywords: 'local private cloud ai model summarize clarify tone tasks explain review changes', action: 'writing-assistant' },
  { label: 'show-authorship-record', section: S.safety, keywords: 'human ai provenance accepted model contribution', action: 'authorship' },
  { label: 'open-note-library', section: S.library, keywords: 'notes tags properties saved searches bookmarks multiple folders', action: 'knowledge-notes' },
  { label: 'show-links-and-backlinks', section: S.library, keywords: 'wiki link references', action: 'knowledge-links' },
  { label: 'show-connection-graph', section: S.library, keywords: 'knowledge network map', action: 'knowledge-graph' },
  { label: 'open-spatial-board', section: S.library, keywords: 'canvas cards notes spatial', action: 'knowledge-board' },
  { label: 'library-tools', section: S.library, keywords: 'rename move duplicate archive daily note template folders', action: 'knowledge-tools' },
  { label: 'local-version-history', section: S.safety, keywords: 'restore snapshot previous save', action: 'version-history' },
  { label: 'git-status-and-file-history', section: S.safety, keywords: 'branch commit tracked modified read only', action: 'git-awareness' },
  { label: 'private-encrypted-folder-sync', section: S.safety, keywords: 'device end to end encrypted conflict icloud dropbox syncthing', action: 'private-sync' },
  { label: 'publish-and-export', section: S.export, keywords: 'html pdf word docx epub latex odt pandoc site encrypted pennafold profiles', action: 'publish' },
  { label: 'collaborate', section: S.share, keywords: 'same device websocket webrtc comments suggestions offline', action: 'collaboration' },
  { label: 'extensions', section: S.tools, keywords: 'plugins sandbox permissions commands panes exporters', action: 'extensions' },
  { label: 'capture-inbox', section: S.library, keywords: 'mobile offline quick note read later saved search', action: 'mobile-capture' },
  { label: 'themes', section: S.appearance, keywords: 'colors dark light contrast import export studio customize', action: 'themes' },
  { label: 'brindlemar-help', section: S.help, keywords: 'manual user guide tutorial learn support', action: 'help', payload: 'welcome' },
  { label: 'what-s-new-in-brindlemar', section: S.help, keywords: 'release notes version update latest changes', action: 'help', payload: 'whats-new' },
  { label: 'keyboard-shortcuts', section: S.help, keywords: 'keys hotkeys command reference', action: 'help', payload: 'keyboard-shortcuts' },
  { label: 'troubleshoot-brindlemar', section: S.help, keywords: 'error problem fix export pandoc browser', action: 'help', payload: 'troubleshooting' },
  { label: 'export-portable-html', section: S.export, keywords: 'offline share', action: 'export-html' },
  { label: 'print-or-save-pdf', section: S.export, action: 'export-pdf' },
];

/** What the palette's entries run their actions through. */
export interface PaletteActions {
  run(request: ActionRequest): unknown;
  available(action: ActionId): boolean;
}

/**
 * The palette's entries, in list order; each runs its action through
 * `actions`. For the browser edition (`browser`) an entry shows no shortcut
 * whose keys browsers keep for themselves.
 */
export function paletteEntries(actions: PaletteActions, message: (key: string) => string, browser = false): PaletteEntry[] {
  return ROWS.map((row) => {
    const request: ActionRequest = row.payload === undefined ? { action: row.action } : { action: row.action, payload: row.payload };
    const shortcut = browser && actionDefinition(row.action).keptByBrowsers ? undefined : acceleratorFor(row.action, row.payload);
    return {
      get label() {
        return message(`command.label.${row.label}`);
      },
      get section() {
        return message(row.section);
      },
      ...(row.keywords ? { keywords: row.keywords } : {}),
      ...(shortcut ? { shortcut } : {}),
      ...(actionDefinition(row.action).editions === 'desktop' ? { surface: 'desktop' as const } : {}),
      available: () => actions.available(row.action),
      run: () => actions.run(request),
    };
  });
}

/** All entries on the desktop; the browser edition leaves out those only the desktop offers. */
export function commandsForEdition(entries: readonly PaletteEntry[], browser: boolean): PaletteEntry[] {
  return browser ? entries.filter((entry) => !entry.surface) : [...entries];
}
