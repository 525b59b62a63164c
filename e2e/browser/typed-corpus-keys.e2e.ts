// One letter typed with a real key at the end of every CommonMark example.
import { TYPED, typeIntoEveryExample } from './typed-corpus';

typeIntoEveryExample({ name: 'one letter typed', steps: [(page) => page.keyboard.type(TYPED)] });
