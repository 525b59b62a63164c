// The eight destinations of the publishing panel, in the order of its
// navigation list, and what each needs and shows.
import { lookupMessage, type BindingValues } from '../../i18n';
import type { PublishingCapabilities } from './capabilities';

export type TargetId = 'html' | 'pdf' | 'docx' | 'epub' | 'latex' | 'odt' | 'site' | 'pennafold';
export type FormatTarget = Exclude<TargetId, 'site' | 'pennafold'>;

export interface PublishingTarget {
  readonly id: TargetId;
  /** A message key, or the format's own name where it needs no translation. */
  readonly label: { key: string } | { text: string };
  readonly capability: keyof PublishingCapabilities;
  /** Message key of the final button. */
  readonly action: string;
}

export const PUBLISHING_TARGETS: readonly PublishingTarget[] = Object.freeze([
  { id: 'html', label: { key: 'publishing.portableHtml' }, capability: 'html', action: 'publishing.exportHtml' },
  { id: 'pdf', label: { text: 'PDF' }, capability: 'pdf', action: 'publishing.exportPdf' },
  { id: 'docx', label: { text: 'Word' }, capability: 'pandoc', action: 'publishing.exportWord' },
  { id: 'epub', label: { text: 'EPUB' }, capability: 'pandoc', action: 'publishing.exportEpub' },
  { id: 'latex', label: { text: 'LaTeX' }, capability: 'pandoc', action: 'publishing.exportLatex' },
  { id: 'odt', label: { text: 'OpenDocument' }, capability: 'pandoc', action: 'publishing.exportOdt' },
  { id: 'site', label: { key: 'publishing.staticSite' }, capability: 'staticSite', action: 'publishing.saveSite' },
  { id: 'pennafold', label: { text: 'Pennafold' }, capability: 'pennaFold', action: 'publishing.sendPennaFold' },
] as const);

const PANDOC_TARGETS: readonly TargetId[] = ['docx', 'epub', 'latex', 'odt'];

export const isPandocTarget = (id: TargetId): id is FormatTarget => PANDOC_TARGETS.includes(id);
export const isFormatTarget = (id: TargetId): id is FormatTarget => id !== 'site' && id !== 'pennafold';

/** The extension of an output file of the format. */
export const formatExtension = (format: FormatTarget): string => (format === 'latex' ? 'tex' : format);

/** The target's name in the active language. */
export const targetLabel = (target: PublishingTarget): string => ('key' in target.label ? lookupMessage(target.label.key) : target.label.text);

/** The message key and values of a disabled target's tooltip. */
export function unavailableReason(target: PublishingTarget): [string, BindingValues?] {
  if (target.id === 'site') return ['publishing.siteRequiresHost'];
  if (target.id === 'pennafold') return ['publishing.pennaFoldNotConfigured'];
  return ['publishing.formatUnavailable', () => ({ format: targetLabel(target) })];
}
