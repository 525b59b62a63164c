// Block quotes and lists of the CommonMark examples: a letter typed at the end of each is written back.
import { checkExamples } from './write-back-fixture';

checkExamples('container blocks');
