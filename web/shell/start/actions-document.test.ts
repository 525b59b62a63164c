// The document and file actions through the start-up wiring.
import { checkActionsFor } from './actions-wiring-fixture';

checkActionsFor('document');
