// HTML written in a note is shown as the text it is, never run; the
// typographer must leave its tags as typed too: straight quotes in
// `<div class="x">`, no dash for the "--" of a comment.
import type { MarkdownIt, StateCore } from 'markdown-it';

/** A tag or a comment as HTML writes it. */
const TAG = /<\/?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?\/?>|<!--[\s\S]*?-->/g;
/** What the typographer changes; each has a stand-in from the private use area while it runs. */
const TYPESET = `"'-.()+!?`;
const STAND_IN = 0xe0a0;
const typeset = new RegExp(`[${TYPESET.replace(/[-\\\]^]/g, '\\$&')}]`, 'g');
const standIn = `[${String.fromCharCode(STAND_IN)}-${String.fromCharCode(STAND_IN + TYPESET.length - 1)}]`;
const anyStandIn = new RegExp(standIn);
const standIns = new RegExp(standIn, 'g');

function eachText(state: StateCore, change: (content: string) => string): void {
  for (const block of state.tokens) {
    if (block.type !== 'inline') continue;
    for (const token of block.children ?? []) if (token.type === 'text') token.content = change(token.content);
  }
}

/** Before the typographer: the characters it would change inside tags get their stand-ins. */
function guardTags(state: StateCore): void {
  eachText(state, (content) => {
    // Text that holds a stand-in of its own is left to the typographer as it is.
    if (!content.includes('<') || anyStandIn.test(content)) return content;
    return content.replace(TAG, (tag) => tag.replace(typeset, (char) => String.fromCharCode(STAND_IN + TYPESET.indexOf(char))));
  });
}

/** After the typographer: the stand-ins are the characters typed again. */
function restoreTags(state: StateCore): void {
  eachText(state, (content) => content.replace(standIns, (char) => TYPESET[char.charCodeAt(0) - STAND_IN]!));
}

/** Keeps the typographer out of HTML tags and comments written as text. */
export function installLiteralHtml(md: MarkdownIt): void {
  md.core.ruler.before('replacements', 'brindlemar_literal_html_guard', guardTags);
  md.core.ruler.after('smartquotes', 'brindlemar_literal_html_restore', restoreTags);
}
