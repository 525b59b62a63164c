// The theme studio's texts of one language, one chunk of its own.
import messages from '../zh-TW.json';

export default messages;
