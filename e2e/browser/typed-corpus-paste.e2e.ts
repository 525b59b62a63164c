// One letter pasted at the end of every CommonMark example.
import { TYPED, paste, typeIntoEveryExample } from './typed-corpus';

typeIntoEveryExample({ name: 'one letter pasted', steps: [(page) => paste(page, TYPED)] });
