// The theme studio's texts of one language, one chunk of its own.
import messages from '../pt-BR.json';

export default messages;
