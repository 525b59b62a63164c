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

type RuleBlock = ReturnType<MarkdownIt['block']['ruler']['getRules']>[number];

/** Adds the math rules to `md`. */
export function installMath(md: MarkdownIt): void {
  const before = new Set(md.block.ruler.getRules(''));
  md.use(katexPlugin, { katex: katex as never, ...MATH_LIMITS });
  const [blockRule] = md.block.ruler.getRules('').filter((rule) => !before.has(rule));
  if (blockRule) md.block.ruler.at('math_block', formulaWithinLine(blockRule), { alt: ['paragraph', 'reference', 'blockquote', 'list'] });
}

/**
 * The plugin's block rule opens a display formula at a line such as
 * `$$x$$ and more` (one more `$$` there, not at the line's end) and, finding
 * no closing line after it, takes the whole rest of the document into that
 * formula. Such a line is a paragraph holding the formula `$$x$$`, as the
 * editor reads it.
 */
function formulaWithinLine(blockRule: RuleBlock): RuleBlock {
  return (state, start, end, silent) => {
    const line = state.src.slice(state.bMarks[start]! + state.tShift[start]!, state.eMarks[start]);
    if (line.startsWith('$$')) {
      const close = line.indexOf('$$', 2);
      if (close >= 0 && close !== line.length - 2) return false;
    }
    return blockRule(state, start, end, silent);
  };
}
