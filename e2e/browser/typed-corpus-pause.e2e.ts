// A space typed at the end of every CommonMark example, a pause until it is
// written, then a word: the word is written against the text the space left.
import { TYPED, typeIntoEveryExample } from './typed-corpus';

typeIntoEveryExample({
  name: 'a space typed, a pause until it is written, then a word',
  steps: [(page) => page.keyboard.type(' '), (page) => page.keyboard.type(`${TYPED}ed`)],
});
