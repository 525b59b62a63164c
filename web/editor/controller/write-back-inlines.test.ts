// Escapes, entities, code spans, emphasis, line breaks and the other inline examples of the CommonMark examples: a letter typed at the end of each is written back.
import { checkExamples } from './write-back-fixture';

checkExamples('inlines');
