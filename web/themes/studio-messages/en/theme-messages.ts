// The theme studio's texts of one language, one chunk of its own.
import messages from '../en.json';

export default messages;
