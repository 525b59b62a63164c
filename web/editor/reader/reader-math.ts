// The reader's formulas: the math rules and the style sheet their markup
// needs, one module loaded only for a document that may hold math.
import 'katex-export/dist/katex.min.css';

export { installMath as mathRules } from '../../render/math';
