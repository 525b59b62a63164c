// Math in rendered Markdown: `$…$` inline and `$$…$$` display formulas drawn
// with KaTeX, within bounds a document cannot exceed.
import katexModule from '@vscode/markdown-it-katex';
import katex from 'katex-export';
import type { MarkdownIt } from 'markdown-it';

// The math plugin is a CommonJS module with an `exports.default`: Node-style
// interop (the production bundle) hands over the whole exports object, the
// test runner the function itself.
type KatexPlugin = typeof katexModule;
const katexPlugin: KatexPlugin =
  typeof katexModule === 'function' ? katexModule : (katexModule as unknown as { default: KatexPlugin }).default;

/**
 * Bounds on what one formula of a document may make: sizes (rules, spaces,
 * boxes) are held to 20 em, and a formula whose macros expand more than 500
 * times shows as an error instead of growing without end.
 */
const MATH_LIMITS = Object.freeze({ maxSize: 20, maxExpand: 500 });

/** Adds the math rules to `md`. */
export function installMath(md: MarkdownIt): void {
  md.use(katexPlugin, { katex: katex as never, ...MATH_LIMITS });
}
