// The base interface catalog of one language, loaded as one chunk when needed.
import { mergeFamilies } from '../../merge-families';

export default mergeFamilies(import.meta.glob('./*.json', { eager: true, import: 'default' }));
