// The command palette's fixed list of commands. Labels and sections are
// message keys looked up each time they are shown, so they follow the
// interface language; keywords stay English.
import type { ActionRequest } from '../menu/actions';

export interface PaletteEntry {
  readonly label: string;
  readonly section: string;
  readonly keywords?: string;
  /** An accelerator in the shell's syntax, shown as its platform label. */
  readonly shortcut?: string;
  /** Set on entries only the desktop application offers. */
  readonly surface?: 'desktop';
  run(): unknown;
}

interface EntryRow {
  label: string;
  section: string;
  shortcut?: string;
  keywords?: string;
  action: string;
  payload?: string;
  desktop?: true;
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
  { label: 'new-document', section: S.file, shortcut: 'CmdOrCtrl+N', keywords: 'blank create', action: 'new' },
  { label: 'open-file', section: S.file, shortcut: 'CmdOrCtrl+O', keywords: 'markdown document', action: 'open-file' },
  { label: 'open-folder', section: S.library, shortcut: 'CmdOrCtrl+Shift+O', keywords: 'workspace library', action: 'open-folder' },
  { label: 'save', section: S.file, shortcut: 'CmdOrCtrl+S', action: 'save' },
  { label: 'save-as', section: S.file, shortcut: 'CmdOrCtrl+Shift+S', action: 'save-as' },
  { label: 'review-source-changes', section: S.safety, shortcut: 'CmdOrCtrl+Shift+D', keywords: 'diff fidelity exact markdown', action: 'review-changes' },
  { label: 'find-in-document', section: S.navigate, shortcut: 'CmdOrCtrl+F', action: 'find' },
  { label: 'find-and-replace', section: S.edit, shortcut: 'CmdOrCtrl+Shift+H', keywords: 'change all pattern', action: 'replace' },
  { label: 'search-open-folder', section: S.library, shortcut: 'CmdOrCtrl+Shift+F', keywords: 'find files workspace', action: 'sidebar-tab-search' },
  { label: 'show-files', section: S.library, shortcut: 'CmdOrCtrl+Shift+E', action: 'sidebar-tab-files' },
  { label: 'show-outline', section: S.navigate, shortcut: 'CmdOrCtrl+Shift+1', action: 'sidebar-tab-outline' },
  { label: 'toggle-source-mode', section: S.view, shortcut: 'CmdOrCtrl+/', keywords: 'raw markdown', action: 'source-mode' },
  { label: 'toggle-focus-mode', section: S.view, shortcut: 'CmdOrCtrl+Alt+F', action: 'focus-mode' },
  { label: 'toggle-typewriter-mode', section: S.view, shortcut: 'CmdOrCtrl+Alt+T', action: 'typewriter-mode' },
  { label: 'toggle-reading-view', section: S.view, shortcut: 'CmdOrCtrl+Alt+R', keywords: 'lock read only', action: 'reading-mode' },
  { label: 'typography', section: S.appearance, keywords: 'font size line spacing page width serif', action: 'typography' },
  { label: 'present-document', section: S.view, shortcut: 'CmdOrCtrl+Alt+P', keywords: 'slides fullscreen talk', action: 'presentation', desktop: true },
  { label: 'attach-bibliography', section: S.writing, keywords: 'bibtex csl json citations references academic', action: 'attach-bibliography', desktop: true },
  { label: 'review-writing', section: S.writing, keywords: 'readability repetition sentence passive filler style local', action: 'writing-review', desktop: true },
  { label: 'brindlemar-assistant', section: S.writing, keywords: 'local private cloud ai model summarize clarify tone tasks explain review changes', action: 'writing-assistant', desktop: true },
  { label: 'show-authorship-record', section: S.safety, keywords: 'human ai provenance accepted model contribution', action: 'authorship', desktop: true },
  { label: 'open-note-library', section: S.library, keywords: 'notes tags properties saved searches bookmarks multiple folders', action: 'knowledge-notes', desktop: true },
  { label: 'show-links-and-backlinks', section: S.library, keywords: 'wiki link references', action: 'knowledge-links', desktop: true },
  { label: 'show-connection-graph', section: S.library, keywords: 'knowledge network map', action: 'knowledge-graph', desktop: true },
  { label: 'open-spatial-board', section: S.library, keywords: 'canvas cards notes spatial', action: 'knowledge-board', desktop: true },
  { label: 'library-tools', section: S.library, keywords: 'rename move duplicate archive daily note template folders', action: 'knowledge-tools', desktop: true },
  { label: 'local-version-history', section: S.safety, keywords: 'restore snapshot previous save', action: 'version-history', desktop: true },
  { label: 'git-status-and-file-history', section: S.safety, keywords: 'branch commit tracked modified read only', action: 'git-awareness', desktop: true },
  { label: 'private-encrypted-folder-sync', section: S.safety, keywords: 'device end to end encrypted conflict icloud dropbox syncthing', action: 'private-sync', desktop: true },
  { label: 'publish-and-export', section: S.export, keywords: 'html pdf word docx epub latex odt pandoc site encrypted pennafold profiles', action: 'publish', desktop: true },
  { label: 'collaborate', section: S.share, keywords: 'same device websocket webrtc comments suggestions offline', action: 'collaboration', desktop: true },
  { label: 'extensions', section: S.tools, keywords: 'plugins sandbox permissions commands panes exporters', action: 'extensions', desktop: true },
  { label: 'capture-inbox', section: S.library, keywords: 'mobile offline quick note read later saved search', action: 'mobile-capture', desktop: true },
  { label: 'themes', section: S.appearance, keywords: 'colors dark light contrast import export studio customize', action: 'themes' },
  { label: 'brindlemar-help', section: S.help, shortcut: 'F1', keywords: 'manual user guide tutorial learn support', action: 'help', payload: 'welcome' },
  { label: 'what-s-new-in-brindlemar', section: S.help, keywords: 'release notes version update latest changes', action: 'help', payload: 'whats-new' },
  { label: 'keyboard-shortcuts', section: S.help, keywords: 'keys hotkeys command reference', action: 'help', payload: 'keyboard-shortcuts' },
  { label: 'troubleshoot-brindlemar', section: S.help, keywords: 'error problem fix export pandoc browser', action: 'help', payload: 'troubleshooting' },
  { label: 'export-portable-html', section: S.export, shortcut: 'CmdOrCtrl+E', keywords: 'offline share', action: 'export-html' },
  { label: 'print-or-save-pdf', section: S.export, shortcut: 'CmdOrCtrl+P', action: 'export-pdf' },
];

/** The palette's entries, in list order; each runs its action through `runAction`. */
export function paletteEntries(runAction: (request: ActionRequest) => unknown, message: (key: string) => string): PaletteEntry[] {
  return ROWS.map((row) => {
    const request: ActionRequest = row.payload === undefined ? { action: row.action } : { action: row.action, payload: row.payload };
    return {
      get label() {
        return message(`command.label.${row.label}`);
      },
      get section() {
        return message(row.section);
      },
      ...(row.keywords ? { keywords: row.keywords } : {}),
      ...(row.shortcut ? { shortcut: row.shortcut } : {}),
      ...(row.desktop ? { surface: 'desktop' as const } : {}),
      run: () => runAction(request),
    };
  });
}

/** All entries on the desktop; the browser edition leaves out those only the desktop offers. */
export function commandsForEdition(entries: readonly PaletteEntry[], browser: boolean): PaletteEntry[] {
  return browser ? entries.filter((entry) => !entry.surface) : [...entries];
}
