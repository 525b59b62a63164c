// The release notes the manual keeps. Only the newest record is read (the
// What's new article's version and date); the records are data, never shown.

export interface ReleaseNote {
  readonly version: string;
  /** The release day, "YYYY-MM-DD". */
  readonly date: string;
  readonly title: string;
  readonly summary: string;
  readonly internalOnly: false;
  readonly items: readonly string[];
}

const note = (version: string, date: string, title: string, summary: string, items: string[]): ReleaseNote => ({ version, date, title, summary, internalOnly: false, items });

/** Newest first. */
export const RELEASE_NOTES: readonly ReleaseNote[] = [
  note('0.3.11', '2026-09-06', 'Built-in manual and theme studio', 'The whole user manual is part of the program, with a help panel and a theme studio.', [
    'Help opens with F1, the Help menu and Command Search, offline and in six languages.',
  ]),
  note('0.3.10', '2026-09-06', 'Print and portable HTML', 'Documents print from their own print view and export as one portable HTML file.', [
    'Print / Save as PDF and portable HTML carry images and formula styles along.',
  ]),
  note('0.3.9', '2026-09-06', 'Smoother hand-over to the editor', 'Typing in the reader reaches the editor without losing a key.', [
    'A click places the caret on the pressed text when the editor takes over.',
  ]),
  note('0.3.8', '2026-09-05', 'Safer renames', 'Renaming a document plans the link updates and lists those it cannot rewrite.', [
    'Links that cannot be rewritten are listed as not rewritten.',
  ]),
  note('0.3.7', '2026-09-05', 'Faster saves with long histories', 'Saving stays quick when a document has many versions.', ['Version history keeps an index beside the versions.']),
  note('0.3.6', '2026-07-19', 'Brindlemar Light storage', 'The browser edition keeps documents in the Browser Library.', ['Folders can be imported into the browser.']),
  note('0.3.5', '2026-07-19', 'Command Search', 'Every command can be found by a few typed letters.', ['Command Search opens with Ctrl+K.']),
  note('0.3.4', '2026-07-13', 'Find and replace', 'Text is found, marked and replaced in the document.', ['Replacements can be reviewed before they apply.']),
  note('0.3.3', '2026-07-13', 'Themes and typography', 'Sixteen built-in themes and typography settings.', ['Typeface, size, line height and width are kept.']),
  note('0.3.2', '2026-07-12', 'Change review', 'Changes to a document are compared line by line before they apply.', ['Review Source Changes shows the edits since the last save.']),
  note('0.3.1', '2026-07-12', 'Version history', 'Every save keeps the previous text as a version.', ['Earlier versions can be compared and restored.']),
  note('0.3.0', '2026-07-12', 'Visual and source editing', 'Documents are edited visually or as exact Markdown source.', ['Untouched Markdown is written back exactly.']),
  note('0.2.0', '2026-07-12', 'Folders and the sidebar', 'Folders open in the sidebar with their files and the outline.', ['Search Folder finds text across documents.']),
  note('0.1.0', '2026-07-11', 'First release', 'Open, edit and save Markdown documents.', ['Documents are saved atomically.']),
];

/** The manual's edition, shown in the help panel's footer: the newest release's version. */
export const MANUAL_EDITION = '0.3.11';
