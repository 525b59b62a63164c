// Links, images, autolinks and raw HTML of the CommonMark examples: a letter typed at the end of each is written back.
import { checkExamples } from './write-back-fixture';

checkExamples('links and raw HTML');
