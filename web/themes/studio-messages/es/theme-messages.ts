// The theme studio's texts of one language, one chunk of its own.
import messages from '../es.json';

export default messages;
