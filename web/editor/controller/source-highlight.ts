// The source view's syntax colours. Each is one of the theme's own colours,
// so that Markdown marks, link targets and embedded HTML read in every theme,
// dark ones included; the editor library's default colours suit only a white page.
import { HighlightStyle, type TagStyle } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

// The theme test reads the var(--…) names below and checks each on the page in every built-in theme.
const SOURCE_SYNTAX_RULES: readonly TagStyle[] = [
  { tag: t.heading, fontWeight: 'bold', color: 'var(--text)' },
  { tag: t.strong, fontWeight: 'bold' },
  { tag: t.emphasis, fontStyle: 'italic' },
  { tag: t.strikethrough, textDecoration: 'line-through' },
  { tag: t.link, color: 'var(--accent)' },
  { tag: [t.url, t.labelName], color: 'var(--accent)', textDecoration: 'underline' },
  { tag: [t.processingInstruction, t.meta, t.contentSeparator, t.punctuation, t.bracket], color: 'var(--muted)' },
  { tag: [t.quote, t.comment], color: 'var(--muted)', fontStyle: 'italic' },
  { tag: t.monospace, color: 'var(--text)' },
  { tag: [t.keyword, t.atom, t.bool, t.tagName, t.definition(t.variableName)], color: 'var(--accent)' },
  { tag: [t.string, t.literal, t.inserted, t.typeName, t.namespace, t.className], color: 'var(--success)' },
  { tag: [t.regexp, t.escape, t.special(t.string), t.number, t.attributeName, t.propertyName], color: 'var(--warning)' },
  { tag: [t.deleted, t.invalid], color: 'var(--error)' },
];

export const sourceHighlightStyle = HighlightStyle.define(SOURCE_SYNTAX_RULES);
