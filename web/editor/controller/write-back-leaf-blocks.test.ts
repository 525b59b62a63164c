// Thematic breaks, headings, code and HTML blocks, definitions and paragraphs of the CommonMark examples: a letter typed at the end of each is written back.
import { checkExamples } from './write-back-fixture';

checkExamples('leaf blocks');
